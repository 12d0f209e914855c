# Sourced by the installer tests under wine: a machine the program was never installed on (a
# wine prefix of its own), a screen for it (Xvfb), where the installer puts things, and the
# helpers the tests wait and fail with. Everything started here is stopped on exit.
#   . wine_installer_fixture.sh WINE_RUN BUILD_DIR
wine_run=$1
build=$2
readonly WaitS=60

setup=$(ls "$build"/Tessaril-*-setup.exe 2>/dev/null | head -n 1)
file_list=$build/installed-files.txt
[ -n "$setup" ] && [ -f "$file_list" ] ||
    { echo "FAIL: no installer in $build (scripts/build-windows.sh makes it)"; exit 1; }
work=$(mktemp -d /tmp/tessaril-installer-XXXXXX)
export TESSARIL_WINE_PREFIX=$work/wine
prefix=$TESSARIL_WINE_PREFIX
installed="$prefix/drive_c/Program Files/Tessaril"
installed_windows='C:\Program Files\Tessaril'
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
# Presses KEY in WINDOW as a user does, through the X server's own keyboard, once the window
# has the focus: the key's release then reaches whatever has the focus after the press closed
# the box. Sent to the box alone, the release found the box gone, and wine 10 took the key as
# still held down: it ignored it in the next box, or closed the next box with it. A window
# wine will not give the focus (wine 8's, for a program started through its shell) is sent
# the key itself, let go first.
press() {  # WINDOW KEY
    xdotool windowfocus --sync "$1" 2>/dev/null
    if [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; then
        xdotool key "$2" 2>/dev/null
    else
        xdotool keyup --window "$1" "$2" 2>/dev/null
        xdotool key --window "$1" "$2" 2>/dev/null
    fi
}
has_key() { "$wine_run" reg query "$key" >/dev/null 2>&1; }
no_key() { ! has_key; }
key_value() { "$wine_run" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z]* *//p"; }
seconds_since() { awk -v from="$1" -v now="$EPOCHREALTIME" 'BEGIN { printf "%.1f", now - from }'; }

# What the folder holds, one relative path a line, sorted; and what an installation of this
# build must hold: its files, its list and its uninstaller.
folder_files() { (cd "$installed" 2>/dev/null && find . -type f | sed 's|^\./||' | sort); }
expected_files() {
    { tr -d '\r' <"$file_list" | grep -v '\\$' | tr '\\' /; echo installed-files.txt; echo uninstall.exe; } | sort
}
check_installation() {  # WHEN -> fails unless the folder, the menu and the key are this build's
    local when=$1 difference
    difference=$(diff <(expected_files) <(folder_files) | sed -n 's/^</    missing:/p; s/^>/    stale:/p')
    [ -z "$difference" ] || fail "$when, the program's folder is not what this build installs:"$'\n'"$difference"
    cmp -s "$file_list" "$installed/installed-files.txt" || fail "$when, installed-files.txt is not this build's list"
    [ -f "$shortcut" ] || fail "$when, no Start-menu entry"
    [ -f "$playback_shortcut" ] || fail "$when, no Start-menu entry for what is played"
    # A shortcut's arguments are stored as UTF-16.
    LC_ALL=C tr -d '\0' <"$playback_shortcut" 2>/dev/null | grep -aq -- '--playback' ||
        fail "$when, the entry for what is played does not pass --playback"
    [ "$(key_value InstallLocation)" = "$installed_windows" ] ||
        fail "$when, the list of installed programs does not point at the program's folder"
}
check_uninstalled() {  # WHEN -> waits for everything installed to go
    # The uninstaller copies itself away and runs from there: its work is waited for by its results.
    wait_until "$1: the program's folder to go" gone "$installed"
    wait_until "$1: the Start-menu entry to go" gone "$shortcut"
    wait_until "$1: the Start-menu entry for what is played to go" gone "$playback_shortcut"
    wait_until "$1: the entry in the list of installed programs to go" no_key
}

# A screen first: wine's desktop process, started with the prefix, draws every window on it.
exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
wait_until "Xvfb" test -s "$work/display"
export DISPLAY=":$(head -n 1 "$work/display")"
"$wine_run" --prefix
