#!/bin/bash
# The Windows installer under wine, as a user's silent install would run it: it installs the
# program with everything it needs, two Start-menu entries and an uninstaller; the installed
# program starts on its own DLLs and shows its disclaimer; the uninstaller removes all of it.
#
#   installer_under_wine.sh WINE_RUN BUILD_DIR
#
# BUILD_DIR is the Windows build folder, in which scripts/build-windows.sh made the installer.
set -u
wine_run=$1
build=$2
readonly WaitS=60

setup=$(ls "$build"/Tessaril-*-setup.exe 2>/dev/null | head -n 1)
[ -n "$setup" ] || { echo "FAIL: no installer in $build (scripts/build-windows.sh makes it)"; exit 1; }
work=$(mktemp -d /tmp/tessaril-installer-XXXXXX)
# A wine prefix of its own: a machine the program was never installed on.
export TESSARIL_WINE_PREFIX=$work/wine
prefix=$TESSARIL_WINE_PREFIX
installed="$prefix/drive_c/Program Files/Tessaril"
menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
shortcut="$menu/Tessaril.lnk"
playback_shortcut="$menu/Tessaril (What's playing).lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tessaril'

xvfb=
app=
cleanup() {
    [ -n "$app" ] && kill -KILL "$app" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    WINEPREFIX=$prefix wineserver -k 2>/dev/null  # and every Windows program in the prefix
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
wait_until() {  # WHAT COMMAND... -> polls COMMAND until it succeeds, or fails WHAT
    local what=$1 deadline=$((SECONDS + WaitS))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || { fail "timed out waiting for $what"; return 1; }
        sleep 0.2
    done
}
gone() { [ ! -e "$1" ]; }
has_key() { "$wine_run" reg query "$key" >/dev/null 2>&1; }
no_key() { ! has_key; }

# A screen first: wine's desktop process, started with the prefix, draws every window on it.
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
wait_until "Xvfb" test -s "$work/display"
export DISPLAY=":$(head -n 1 "$work/display")"

# --- a silent install for everybody on the machine ----------------------------------------
"$wine_run" --prefix
"$wine_run" "$setup" /S /AllUsers >"$work/setup.log" 2>&1 || fail "the installer ended with status $?"
for file in tessaril.exe uninstall.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll \
            libstdc++-6.dll libwinpthread-1.dll; do
    [ -f "$installed/$file" ] || fail "not installed: $file"
done
[ -f "$shortcut" ] || fail "no Start-menu entry"
[ -f "$playback_shortcut" ] || fail "no Start-menu entry for what is played"
# A shortcut's arguments are stored as UTF-16.
LC_ALL=C tr -d '\0' <"$playback_shortcut" 2>/dev/null | grep -aq -- '--playback' ||
    fail "the entry for what is played does not pass --playback"
has_key || fail "no entry in the list of installed programs"

# --- the installed program starts on what was installed, and shows its disclaimer ----------
TESSARIL_WINE_BARE=1 "$wine_run" 'C:\Program Files\Tessaril\tessaril.exe' >"$work/app.log" 2>&1 &
app=$!
box_shown() { xdotool search --name '^Warning$' >/dev/null 2>&1; }
if wait_until "the installed program's disclaimer" box_shown; then
    box=$(xdotool search --name '^Warning$' | head -n 1)
    xdotool windowfocus "$box" 2>/dev/null
    xdotool key --window "$box" Escape
    ended() { ! kill -0 "$app" 2>/dev/null; }
    wait_until "the installed program to end after Escape" ended
    status=0
    wait "$app" || status=$?
    app=
    [ "$status" = 0 ] || fail "the installed program ended with status $status"
fi

# --- the uninstaller removes everything --------------------------------------------------
# It copies itself away and runs from there, so its work is waited for by its results.
"$wine_run" "$installed/uninstall.exe" /S /AllUsers >"$work/uninstall.log" 2>&1 || fail "the uninstaller ended with status $?"
wait_until "the program's folder to go" gone "$installed"
wait_until "the Start-menu entry to go" gone "$shortcut"
wait_until "the Start-menu entry for what is played to go" gone "$playback_shortcut"
wait_until "the entry in the list of installed programs to go" no_key

[ "$failures" -eq 0 ] && echo "PASS installer" 
exit $((failures > 0))
