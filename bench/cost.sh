#!/bin/bash
# What the running program costs: its share of one core and its peak resident memory
# while it shows live sound, beside cava listening to the same sound when cava is there.
#
# usage: cost.sh [PROGRAM [SECONDS]]
#   PROGRAM  the tessaril program (default: build/app/tessaril)
#   SECONDS  length of the measured interval (default 30)
# environment:
#   TESSARIL_MAKE_SOUND  the test-sound generator tessaril_make_sound (default: searched
#                        for in the build folder of PROGRAM; a paced Python tone if absent)
#   WARMUP_SECONDS       sound played before measuring starts (default 3)
#
# Everything runs privately: an Xvfb display, a PulseAudio server whose default source is
# a pipe fed with varying sound in real time, the program (its disclaimer answered with
# Return) and cava, headless (raw output) and, where util-linux's script is there, also in a
# terminal. A pipe source delivers to every record stream, so all hear the same sound at
# once. CPU share = (utime + stime over the interval) / wall time, from /proc/PID/stat;
# peak memory = VmHWM from /proc/PID/status at the end.
#
# Exit status: 0 the targets are met (under 2 % of a core, below headless cava, under 150 MB),
# 1 a target is missed, 2 the measurement could not be made.
set -euo pipefail

readonly CpuTargetPercent=2
readonly MemoryTargetMb=150
readonly StartTimeoutS=30

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
program=${1:-$repo/build/app/tessaril}
seconds=${2:-30}
warmup=${WARMUP_SECONDS:-3}

die() {
    echo "cost.sh: $*" >&2
    exit 2
}

[ -x "$program" ] || die "no program at $program (build the target tessaril)"
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
command -v Xvfb >/dev/null || die "Xvfb is not installed (package xvfb)"
command -v xdotool >/dev/null || die "xdotool is not installed (package xdotool)"

work=$(mktemp -d /tmp/tessaril-cost.XXXXXX)
pulse=$work/pulse
pids=()
# shellcheck disable=SC2317  # reached through the trap
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    "$repo/scripts/sound-server.sh" stop "$pulse" >/dev/null 2>&1 || true
    # A daemon of ours that outlived the stop (it is recognised by our private folder).
    for pid in $(pgrep -f "pulseaudio -n -F $pulse/" || true); do
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 50); do
            alive "$pid" || break
            sleep 0.1
        done
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 2' INT TERM

# Polls COMMAND until it succeeds or StartTimeoutS pass.
wait_for() {
    local what=$1
    shift
    within_timeout "$@" || die "timed out waiting for $what"
}

# Polls COMMAND until it succeeds (status 0) or StartTimeoutS pass (status 1).
within_timeout() {
    local deadline=$((SECONDS + StartTimeoutS))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

ticks() {  # utime + stime of PID, in clock ticks (fields 14 and 15, counted after the name)
    sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

peak_kb() {
    awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"
}

# shellcheck disable=SC2317  # called through wait_for
record_streams_at_least() {
    [ "$(pactl list short source-outputs 2>/dev/null | wc -l)" -ge "$1" ]
}

alive() {
    kill -0 "$1" 2>/dev/null
}

# --- the display
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
wait_for "Xvfb" test -s "$work/display"
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY

# --- the sound server; from here on every client of ours talks to it
"$repo/scripts/sound-server.sh" start "$pulse" >/dev/null
# shellcheck disable=SC1091
. "$pulse/env"

# --- the program, its disclaimer answered
QT_QPA_PLATFORM=xcb "$program" >"$work/tessaril.log" 2>&1 &
tessaril=$!
pids+=("$tessaril")
# With no window manager the box takes the keyboard focus itself once it is mapped.
timeout "$StartTimeoutS" xdotool search --sync --onlyvisible --name '^Warning$' >/dev/null ||
    die "the disclaimer did not show (log: $(tail -n 3 "$work/tessaril.log"))"
xdotool key Return
"$repo/scripts/sound-server.sh" wait-recording "$pulse" "$StartTimeoutS" || die "the program does not record"

# --- cava on the same source, if installed
cava_pid=
terminal_cava_pid=
if command -v cava >/dev/null; then
    # Only what makes cava run headless is set: input from our source (all a cava in a
    # terminal needs), raw output thrown away. Everything else (framerate 60, bars,
    # smoothing) stays at cava's defaults.
    cat >"$work/cava-input.conf" <<'EOF'
[input]
method = pulse
source = fifo_src
EOF
    cat "$work/cava-input.conf" - >"$work/cava.conf" <<'EOF'

[output]
method = raw
raw_target = /dev/null
data_format = binary
EOF
    cava -p "$work/cava.conf" </dev/null >"$work/cava.log" 2>&1 &
    cava_pid=$!
    pids+=("$cava_pid")
    wait_for "cava to record" record_streams_at_least 2

    # The same cava as people usually run it: drawing with ncurses into a terminal, here a
    # 120 x 40 pty from util-linux's script whose screen is thrown away. Shown beside the
    # headless one; the verdict below is against the headless cava.
    if command -v script >/dev/null; then
        script -qfec "stty cols 120 rows 40; exec cava -p '$work/cava-input.conf'" /dev/null \
            </dev/null >/dev/null 2>"$work/cava-terminal.log" &
        terminal=$!
        pids+=("$terminal")
        if within_timeout record_streams_at_least 3; then
            terminal_cava_pid=$(pgrep -P "$terminal" -x cava | head -n 1 || true)
            [ -z "$terminal_cava_pid" ] || pids+=("$terminal_cava_pid")
        else
            echo "cost.sh: cava in a terminal does not record; left out (log: $(tail -n 1 "$work/cava-terminal.log"))" >&2
        fi
    fi
fi

# --- the sound: varying levels in every band, in real time
make_sound=${TESSARIL_MAKE_SOUND:-$(find "$(dirname "$program")/.." -name tessaril_make_sound -type f -perm -u+x 2>/dev/null | head -n 1)}
if [ -n "$make_sound" ]; then
    sound_source=$make_sound
    "$make_sound" --varying --forever --pace >"$pulse/src.fifo" 2>"$work/sound.log" &
else
    sound_source="python3 paced tone (tessaril_make_sound not found)"
    python3 -c '
import math, sys, time
rate, chunk, out = 44100, 441, sys.stdout.buffer
i, next_time = 0, time.monotonic()
while True:
    f = 200.0 * 2 ** ((i // (3 * 4410)) % 7)   # a new frequency every 3 blocks
    a = 20 + 100 * ((i // 4410) % 5) / 4
    out.write(bytes(128 + round(a * math.sin(2 * math.pi * f * (i + k) / rate)) for k in range(chunk)))
    out.flush()
    i += chunk
    next_time += 0.01
    time.sleep(max(0.0, next_time - time.monotonic()))
' >"$pulse/src.fifo" 2>"$work/sound.log" &
fi
pids+=($!)

sleep "$warmup"
alive "$tessaril" || die "the program ended during warm-up (log: $(tail -n 3 "$work/tessaril.log"))"

# --- the measured interval
clk_tck=$(getconf CLK_TCK)
t0=$(date +%s.%N)
tessaril_t0=$(ticks "$tessaril")
[ -z "$cava_pid" ] || cava_t0=$(ticks "$cava_pid")
[ -z "$terminal_cava_pid" ] || terminal_t0=$(ticks "$terminal_cava_pid")
sleep "$seconds"
t1=$(date +%s.%N)
alive "$tessaril" || die "the program ended while measured"
tessaril_t1=$(ticks "$tessaril")
tessaril_peak=$(peak_kb "$tessaril")
if [ -n "$cava_pid" ]; then
    alive "$cava_pid" || die "cava ended while measured (log: $(tail -n 3 "$work/cava.log"))"
    cava_t1=$(ticks "$cava_pid")
    cava_peak=$(peak_kb "$cava_pid")
fi
if [ -n "$terminal_cava_pid" ]; then
    alive "$terminal_cava_pid" || die "cava in a terminal ended while measured (log: $(tail -n 3 "$work/cava-terminal.log"))"
    terminal_t1=$(ticks "$terminal_cava_pid")
    terminal_peak=$(peak_kb "$terminal_cava_pid")
fi

share() {  # ticks over the interval -> percent of one core
    awk -v d="$1" -v hz="$clk_tck" -v t0="$t0" -v t1="$t1" 'BEGIN { printf "%.2f", 100 * d / hz / (t1 - t0) }'
}
mb() {
    awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'
}

# NAME CPU PEAK_KB RATIO_NAME: the row of another program, then ours over its.
beside() {
    printf '%-10s %14s %14s\n' "$1" "$2" "$(mb "$3")"
    printf '%-10s %14s %14s\n' "$4" \
        "$(awk -v a="$tessaril_cpu" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')" \
        "$(awk -v a="$tessaril_peak" -v b="$3" 'BEGIN { printf "%.2f", a / b }')"
}

tessaril_cpu=$(share $((tessaril_t1 - tessaril_t0)))
echo "sound: $sound_source"
echo "measured $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }') s after ${warmup} s of sound, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %14s %14s\n' program "cpu % of core" "peak RSS MB"
printf '%-10s %14s %14s\n' tessaril "$tessaril_cpu" "$(mb "$tessaril_peak")"
verdict=0
if [ -n "$cava_pid" ]; then
    cava_cpu=$(share $((cava_t1 - cava_t0)))
    beside cava "$cava_cpu" "$cava_peak" ratio
    if [ -n "$terminal_cava_pid" ]; then
        terminal_cpu=$(share $((terminal_t1 - terminal_t0)))
        beside cava-term "$terminal_cpu" "$terminal_peak" ratio-term
    fi
    awk -v a="$tessaril_cpu" -v b="$cava_cpu" 'BEGIN { exit !(a < b) }' || {
        echo "target missed: tessaril uses more CPU than cava"
        verdict=1
    }
else
    echo "cava not installed: no comparison"
fi
awk -v a="$tessaril_cpu" -v t="$CpuTargetPercent" 'BEGIN { exit !(a < t) }' || {
    echo "target missed: tessaril at or above $CpuTargetPercent % of a core"
    verdict=1
}
[ "$tessaril_peak" -lt $((MemoryTargetMb * 1024)) ] || {
    echo "target missed: tessaril peak memory at or above $MemoryTargetMb MB"
    verdict=1
}
[ "$verdict" -ne 0 ] || echo "targets met: under $CpuTargetPercent % of a core, below cava, under $MemoryTargetMb MB"
exit "$verdict"
