#!/bin/bash
# The program started where it cannot show its window: no display at all, or a display
# that does not answer. Either way it must end at once with status 1 and say why in a
# line of its own, not abort with Qt's advice to reinstall it.
#
#   no_display.sh TESSARIL
set -u

tessaril=$1
failures=0
err=$(mktemp /tmp/tessaril-no-display.XXXXXX)
work=$(mktemp -d /tmp/tessaril-no-display.XXXXXX)
trap 'rm -rf "$err" "$work"' EXIT

# CASE EXPECTED_LINE COMMAND...: runs COMMAND with a time limit and checks its end.
check() {
    local name=$1 expected=$2
    shift 2
    timeout 20 "$@" </dev/null >/dev/null 2>"$err"
    local status=$?
    if [ "$status" -ne 1 ]; then
        echo "FAIL $name: exit status $status, expected 1; stderr: $(head -c 400 "$err")"
        failures=$((failures + 1))
    elif ! grep -qxF "$expected" "$err"; then
        echo "FAIL $name: no line '$expected' on stderr: $(head -c 400 "$err")"
        failures=$((failures + 1))
    elif grep -q "Reinstalling" "$err"; then
        echo "FAIL $name: Qt's advice to reinstall is still shown"
        failures=$((failures + 1))
    elif grep -q "qt\.qpa\|wl_display" "$err"; then
        echo "FAIL $name: Qt's lines about its plugins are still shown: $(head -c 400 "$err")"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

check "no display set" \
    "tessaril: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set);" \
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tessaril"

# A display number with no server behind it.
number=4000
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do
    number=$((number + 1))
done
check "display without a server" \
    "tessaril: cannot show the window: the display :$number cannot be opened" \
    env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=":$number" "$tessaril"

# A Wayland session whose compositor is not there.
mkdir -m 0700 "$work/runtime"
check "Wayland display without a compositor" \
    "tessaril: cannot show the window: the Wayland display wayland-tessaril-none cannot be opened" \
    env -u DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=wayland-tessaril-none "$tessaril"

# A Wayland session on a machine without Qt's Wayland plugin: a copy of the program beside a
# qt.conf whose plugin folder holds only the X11 plugin.
plugins=$(dirname "$(find /usr/lib -path '*/qt6/plugins/platforms/libqxcb.so' -print -quit)")
mkdir -p "$work/only-x11/plugins/platforms"
ln -s "$plugins/libqxcb.so" "$work/only-x11/plugins/platforms/"
cp "$tessaril" "$work/only-x11/tessaril"
printf '[Paths]\nPlugins=%s\n' "$work/only-x11/plugins" >"$work/only-x11/qt.conf"
check "Wayland without Qt's Wayland plugin" \
    "tessaril: cannot show the window on Wayland: Qt's Wayland platform plugin is not installed (Debian and Ubuntu: package qt6-wayland)" \
    env -u DISPLAY -u QT_QPA_PLATFORM -u QT_PLUGIN_PATH XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=wayland-0 "$work/only-x11/tessaril"

# A platform chosen by the user needs no display: the program starts (and waits for its
# disclaimer to be answered) with either spelling of Qt's option.
for option in -platform --platform; do
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 3 "$tessaril" "$option" offscreen \
        </dev/null >/dev/null 2>"$err"
    status=$?
    if [ "$status" -eq 124 ]; then
        echo "ok   $option offscreen starts without a display"
    else
        echo "FAIL $option offscreen: ended with status $status; stderr: $(head -c 400 "$err")"
        failures=$((failures + 1))
    fi
done

# The options answered without a window need no display, in each spelling the parser takes,
# and Qt's own options given with them pass as they do with the window.
for option in -h --h -help --help -version --version "-platform xcb --version" "--style=fusion -reverse --help"; do
    # shellcheck disable=SC2086 # the Qt options' words are separate arguments
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$tessaril" $option </dev/null 2>"$err")
    status=$?
    if [ "$status" -eq 0 ] && [[ $out == "usage: tessaril"* || $out == "tessaril "[0-9]* ]]; then
        echo "ok   $option answered without a display"
    else
        echo "FAIL $option: status $status; stdout: ${out:0:200}; stderr: $(head -c 400 "$err")"
        failures=$((failures + 1))
    fi
done

exit $((failures > 0))
