#!/bin/bash
# How often the window's thread wakes up, and what the whole program costs, while its window is
# in sight: recording music, recording silence, and with no sound server at all. Each case runs
# the program on a private Xvfb (its disclaimer answered with Return) for SECONDS after a 30 s
# warm-up; the music is the test-sound generator's song played into a private null sink whose
# monitor the program records (--playback), the silence that sink's monitor with nothing
# played. Wake-ups are the times the program's main thread went to sleep and was woken (its
# voluntary context switches, from /proc/PID/task/PID/status); CPU is utime + stime of the whole program over wall time.
#
#   bench/gui-wakeups.sh [PROGRAM [SECONDS]]
#     PROGRAM  the tessaril program (default: build/app/tessaril)
#     SECONDS  length of each measured interval (default 10)
#   environment: TESSARIL_MAKE_SOUND  tessaril_make_sound (default: in build/tests/support)
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$repo/build/app/tessaril}
seconds=${2:-10}
make_sound=${TESSARIL_MAKE_SOUND:-$repo/build/tests/support/tessaril_make_sound}
# The logs' sliders shrink a pixel every few blocks for their first 25 s or so, repainting
# all twenty scroll bars each time; measured after that, as the program runs for hours.
readonly WarmupS=30
[ -x "$program" ] || { echo "no program at $program: build it first (scripts/build.sh)" >&2; exit 2; }
[ -x "$make_sound" ] || { echo "no sound generator at $make_sound (build tessaril_make_sound)" >&2; exit 2; }
for tool in Xvfb xdotool bc paplay; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (scripts/setup.sh --test installs it)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/tessaril-wakeups-XXXXXX)
xvfb= app= player=
# Every step may find its process gone already: none of them may end the cleanup early.
cleanup() {
    [ -z "$player" ] || kill -- -"$player" 2>/dev/null || true
    [ -z "$app" ] || kill "$app" 2>/dev/null || true
    "$repo/scripts/sound-server.sh" stop "$work/pulse" >/dev/null 2>&1 || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
# -noreset: the next program must find the display up when the one before has left it.
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
until [ -s "$work/display" ]; do kill -0 "$xvfb" || exit 2; sleep 0.05; done
export DISPLAY=":$(head -n 1 "$work/display")"
"$repo/scripts/sound-server.sh" start "$work/pulse" --sources 0 --sinks 1 --owner $$ >/dev/null

switches() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/task/$1/status"; }
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# measure LABEL ENVIRONMENT: the program started with the environment file sourced, measured,
# stopped.
measure() {
    local label=$1 environment=$2
    (. "$environment" && exec "$program" -platform xcb --playback) >"$work/app.log" 2>&1 &
    app=$!
    until xdotool search --onlyvisible --name '^Tessaril$' >/dev/null 2>&1; do
        kill -0 "$app" || { cat "$work/app.log" >&2; exit 2; }
        # The key in a command of its own: chained after the search, the press reached the
        # disclaimer and the release was lost with it, and the X server repeated Return every
        # 40 ms into the window for as long as it was measured.
        xdotool search --name '^Warning$' windowfocus --sync >/dev/null 2>&1 && xdotool key Return || true
        sleep 0.2
    done
    sleep "$WarmupS"
    local s0 t0 s1 t1
    s0=$(switches "$app")
    t0=$(ticks "$app")
    sleep "$seconds"
    s1=$(switches "$app")
    t1=$(ticks "$app")
    kill "$app"
    wait "$app" 2>/dev/null || true
    app=
    local hz
    hz=$(getconf CLK_TCK)
    printf '%-22s %8s wake-ups/s of the window thread, %6s %% of one core\n' "$label" \
        "$(echo "scale=1; ($s1 - $s0) / $seconds" | bc)" "$(echo "scale=2; ($t1 - $t0) * 100 / $hz / $seconds" | bc)"
}

measure "in sight, silence" "$work/pulse/env"
# In a process group of its own, so that the generator and paplay stop together.
setsid bash -c '. "$1" && "$2" --music --forever --pace 2>/dev/null | paplay --raw --format=u8 --rate=44100 --channels=1 -d out' \
    player "$work/pulse/env" "$make_sound" &
player=$!
measure "in sight, music" "$work/pulse/env"
kill -- -"$player" 2>/dev/null || true
player=
# The same private home and runtime folder, and a server address where none answers.
sed "s|^export PULSE_SERVER=.*|export PULSE_SERVER='unix:$work/nothing'|" "$work/pulse/env" >"$work/none.env"
measure "no sound server" "$work/none.env"
