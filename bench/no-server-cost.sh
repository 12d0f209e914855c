#!/bin/bash
# What the program costs while it waits for a sound server that is not there: the whole
# program's CPU share, and its sound thread's (which keeps trying to connect, backing off to
# one attempt a second). Runs the program on a private Xvfb with PULSE_SERVER pointing at
# nothing, answers the disclaimer, and measures for SECONDS (default 30).
#   bench/no-server-cost.sh [PROGRAM] [SECONDS]
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$repo/build/app/tessaril}
seconds=${2:-30}
[ -x "$program" ] || { echo "no program at $program: build it first (scripts/build.sh)" >&2; exit 1; }
for tool in Xvfb xdotool bc; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/setup.sh --test installs it)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/tessaril-idle-XXXXXX)
app= xvfb=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
until [ -s "$work/display" ]; do kill -0 "$xvfb" || exit 1; sleep 0.05; done
export DISPLAY=":$(head -n 1 "$work/display")"
mkdir -m 0700 "$work/runtime"

PULSE_SERVER="unix:$work/nothing" XDG_RUNTIME_DIR="$work/runtime" "$program" -platform xcb >"$work/app.log" 2>&1 &
app=$!
until xdotool search --onlyvisible --name '^Tessaril$' >/dev/null 2>&1; do
    kill -0 "$app" || { cat "$work/app.log" >&2; exit 1; }
    # The key in a command of its own: chained after the search, the press reached the
    # disclaimer and the release was lost with it, and the X server repeated Return every
    # 40 ms into the window for as long as it was measured.
    xdotool search --name '^Warning$' windowfocus --sync >/dev/null 2>&1 && xdotool key Return || true
    sleep 0.2
done
sleep 0.5  # the thread names itself once it runs
thread=$(grep -l "^tessaril-sound$" /proc/"$app"/task/*/comm | head -n 1)
thread=${thread%/comm}
[ -n "$thread" ] || { echo "the program has no sound thread" >&2; exit 1; }

ticks() { awk '{print $14 + $15}' "$1"; }
whole0=$(ticks /proc/"$app"/stat)
sound0=$(ticks "$thread/stat")
sleep "$seconds"
whole1=$(ticks /proc/"$app"/stat)
sound1=$(ticks "$thread/stat")
hz=$(getconf CLK_TCK)
share() { echo "scale=3; $1 * 100 / $hz / $seconds" | bc; }
echo "no sound server, $seconds s: whole program $(share $((whole1 - whole0))) % of one core, sound thread $(share $((sound1 - sound0))) %"
