#!/bin/bash
# tessaril.exe is a GUI program, yet what it prints reaches whoever started it: under wine,
# with standard output and standard error redirected to files and to a pipe, --version,
# --help and a refused option print what they print on Linux, where they were sent; the
# capture's messages reach a redirected standard error whatever standard output does, as
# UTF-8; started from a terminal (a console), --version shows there, and so do a name with
# letters beyond ASCII, in the program's own lines and in the capture's messages alike; a copy
# whose Windows platform plugin is missing says so, and ends with status 1.
#   console_under_wine.sh WINE_RUN TESSARIL_EXE VERSION DIST
# DIST: the program with every DLL and plugin it needs beside it, as the installer installs it.
set -u
wine_run=$1 exe=$2 version=$3 dist=$4
readonly WaitS=60
work=$(mktemp -d /tmp/tessaril-console.XXXXXX)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    [ -n "${TESSARIL_WINE_PREFIX:-}" ] && WINEPREFIX=$TESSARIL_WINE_PREFIX wineserver -k 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "console_under_wine: $*" >&2; exit 1; }
text() { tr -d '\r' <"$1"; }  # the C runtime ends lines the Windows way
# wine draws a console onto the terminal with cursor moves (a space becomes one): the words
# are compared without them.
shown() { sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$1" | tr -d '\r\n '; }
export LC_ALL=C.UTF-8  # names pass between the terminal, wine and the program as UTF-8

"$wine_run" "$exe" --version >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 0 ] && [ "$(text "$work/out")" = "tessaril $version" ] \
    || fail "--version into a file: status $status, printed '$(text "$work/out")', standard error: $(text "$work/err")"

# Qt's own options beside it pass, as they do with the window.
"$wine_run" "$exe" -style fusion --version >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 0 ] && [ "$(text "$work/out")" = "tessaril $version" ] \
    || fail "-style fusion --version: status $status, printed '$(text "$work/out")', standard error: $(text "$work/err")"

"$wine_run" "$exe" --help 2>"$work/err" | cat >"$work/out"
status=${PIPESTATUS[0]}
[ "$status" = 0 ] && text "$work/out" | head -n1 | grep -q '^usage: tessaril' \
    && grep -q 'TESSARIL_WASAPI_FORMAT' "$work/out" \
    || fail "--help into a pipe: status $status, printed '$(text "$work/out")', standard error: $(text "$work/err")"

"$wine_run" "$exe" --no-such-option >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 2 ] && [ ! -s "$work/out" ] && text "$work/err" | grep -q '^usage: tessaril' \
    || fail "an unknown option: status $status, standard output '$(text "$work/out")', standard error '$(text "$work/err")'"

# Started from a terminal, with no redirection: wine gives it a console of its own.
script -qec "'$wine_run' '$exe' --version" /dev/null </dev/null >"$work/terminal" 2>&1
status=$?
[ "$status" = 0 ] && [ "$(shown "$work/terminal")" = "tessaril$version" ] \
    || fail "--version in a terminal: status $status, shown '$(shown "$work/terminal")'"

# A name beyond ASCII in the program's own line, in a terminal: a common laptop microphone's.
device='Intel® Smart Sound'
script -qec "'$wine_run' '$exe' --source '$device'" /dev/null </dev/null >"$work/terminal" 2>&1
want="tessaril:unknownsource'${device// /}'"
shown "$work/terminal" | grep -qF "$want" \
    || fail "a name in a terminal: shown '$(shown "$work/terminal")', not '$want'"

# A copy with its DLLs but not its platform plugin, run as an installed program runs.
mkdir "$work/broken"
cp "$dist"/*.exe "$dist"/*.dll "$work/broken/" || fail "cannot copy the program from $dist"
TESSARIL_WINE_BARE=1 "$wine_run" "$work/broken/tessaril.exe" >"$work/out" 2>"$work/err"
status=$?
want="tessaril: cannot show the window: Qt's Windows platform plugin (platforms\\qwindows.dll beside tessaril.exe)"
[ "$status" = 1 ] && text "$work/err" | grep -qF "$want" \
    || fail "no platform plugin: status $status, standard error '$(text "$work/err")', not '$want'"

# --- the capture's messages, from the window ---------------------------------------------
# The window needs a screen and wine's desktop on it: a prefix of this test's own, whose
# kept choice is a program with a name beyond ASCII, which this wine cannot record alone, so
# that the capture says so as soon as the disclaimer is accepted.
export TESSARIL_WINE_PREFIX=$work/wine TESSARIL_WINE_OWN_LOGGING=1
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq $((WaitS * 5))); do [ -s "$work/display" ] && break; sleep 0.2; done
export DISPLAY=":$(head -n 1 "$work/display")"
"$wine_run" --prefix
program='Müsikspieler'
for value in "kind program" "name $program" "shown $program"; do
    "$wine_run" reg add 'HKCU\Software\Tessaril\Tessaril\source' /v "${value%% *}" /t REG_SZ /d "${value#* }" /f \
        >/dev/null 2>&1 || fail "cannot keep the choice of '$program' in wine's registry"
done
message="cannot record program '$program'"

# Runs the window with COMMAND... in the background, accepts its disclaimer, and waits until
# FILE holds WANT (compared as `shown` gives it, when HOW is "shown").
capture_says() {  # FILE WANT HOW COMMAND...
    local file=$1 want=$2 how=$3 box found=1 deadline=$((SECONDS + WaitS))
    shift 3
    "$@" &
    local run=$!
    while [ $SECONDS -lt $deadline ]; do
        if [ "$how" = shown ]; then shown "$file" | grep -qF "${want// /}" && { found=0; break; }
        else grep -qF "$want" "$file" 2>/dev/null && { found=0; break; }
        fi
        # The key's release finds the box that its press closed gone, and wine 10 then takes the
        # key as still held down and ignores it in the next box: it is let go in the box first.
        box=$(xdotool search --name '^Warning$' 2>/dev/null | head -n 1)
        if [ -n "$box" ]; then
            xdotool windowfocus "$box" 2>/dev/null
            xdotool keyup --window "$box" Return 2>/dev/null
            xdotool key --window "$box" Return 2>/dev/null
        fi
        sleep 0.5
    done
    WINEPREFIX=$TESSARIL_WINE_PREFIX wineserver -k 2>/dev/null  # the window, and wine's console
    wait "$run" 2>/dev/null
    return $found
}

capture_says "$work/both" "$message" plain sh -c "'$wine_run' '$exe' >'$work/both' 2>&1" \
    || fail "the capture's message into one file with standard output (> out 2>&1): got '$(text "$work/both")'"
capture_says "$work/err" "$message" plain sh -c "'$wine_run' '$exe' >'$work/out' 2>'$work/err'" \
    || fail "the capture's message into standard error's file: got '$(text "$work/err")'"
grep -qF "$message" "$work/out" && fail "the capture's message went to standard output"
capture_says "$work/terminal" "$message" shown script -qec "'$wine_run' '$exe'" /dev/null </dev/null \
    >"$work/terminal" 2>&1 || fail "the capture's message in a terminal: shown '$(shown "$work/terminal")'"
echo "console_under_wine: --version, --help, a refused option, a missing platform plugin and the capture's" \
     "messages reached their files, pipe and terminal, names beyond ASCII as they are"
