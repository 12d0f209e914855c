#!/bin/bash
# tessaril.exe is a GUI program, yet what it prints reaches whoever started it: under wine,
# with standard output and standard error redirected to files and to a pipe, --version,
# --help and a refused option print what they print on Linux, where they were sent; started
# from a terminal, --version shows there.
#   console_under_wine.sh WINE_RUN TESSARIL_EXE VERSION
set -u
wine_run=$1 exe=$2 version=$3
work=$(mktemp -d /tmp/tessaril-console.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "console_under_wine: $*" >&2; exit 1; }
text() { tr -d '\r' <"$1"; }  # the C runtime ends lines the Windows way

"$wine_run" "$exe" --version >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 0 ] && [ "$(text "$work/out")" = "tessaril $version" ] \
    || fail "--version into a file: status $status, printed '$(text "$work/out")', standard error: $(text "$work/err")"

"$wine_run" "$exe" --help 2>"$work/err" | cat >"$work/out"
status=${PIPESTATUS[0]}
[ "$status" = 0 ] && text "$work/out" | head -n1 | grep -q '^usage: tessaril' \
    && grep -q 'TESSARIL_WASAPI_FORMAT' "$work/out" \
    || fail "--help into a pipe: status $status, printed '$(text "$work/out")', standard error: $(text "$work/err")"

"$wine_run" "$exe" --no-such-option >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 2 ] && [ ! -s "$work/out" ] && text "$work/err" | grep -q '^usage: tessaril' \
    || fail "an unknown option: status $status, standard output '$(text "$work/out")', standard error '$(text "$work/err")'"
# Started from a terminal, with no redirection: wine gives it a console of its own, drawn onto
# the terminal with cursor moves (a space becomes one), so the words are compared without them.
script -qec "'$wine_run' '$exe' --version" /dev/null </dev/null >"$work/terminal" 2>&1
status=$?
shown=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/terminal" | tr -d '\r\n ')
[ "$status" = 0 ] && [ "$shown" = "tessaril$version" ] \
    || fail "--version in a terminal: status $status, shown '$shown'"
echo "console_under_wine: --version, --help and a refused option reached their files, pipe and terminal"
