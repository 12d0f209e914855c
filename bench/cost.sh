#!/bin/bash
# What a live display costs the machine, measured as the whole display: the program plus the
# X server it draws on, beside cava listening to the same sound, drawn by ncurses in a real
# terminal window (xterm) on an X server of its own, and beside cava headless.
#
# usage: cost.sh [PROGRAM [SECONDS]]
#   PROGRAM  the tessaril program (default: build/app/tessaril)
#   SECONDS  length of the measured interval (default 30)
# environment:
#   TESSARIL_MAKE_SOUND  the test-sound generator tessaril_make_sound (default: searched
#                        for in the build folder of PROGRAM; a paced Python tone if absent)
#   TESSARIL_FLOOR       the floor window tessaril-floor (default: searched for in the build
#                        folder of PROGRAM; its row is left out if absent)
#   TESSARIL_NODISPLAY   the program with no display work, tessaril-nodisplay (default:
#                        searched for in the build folder of PROGRAM; its row is left out if
#                        absent)
#   TESSARIL_BEFORE      an earlier build of the program, measured beside it on an X server
#                        of its own over the same seconds (its rows left out if not given)
#   WARMUP_SECONDS       sound played before measuring starts (default 30)
#   COST_SOUND           varying (default: a tone that changes band and loudness every three
#                        blocks, so every meter keeps moving), music (something like a
#                        song: drums, bass and chords) or silence (a silent room: every level
#                        0, the meters at rest, the logs taking their lines)
#   COST_SOURCE          input (default: the sound is fed into the default source, a pipe
#                        source, and Tessaril records the microphone) or playback (the sound
#                        is played into the default sink, a null sink, with paplay, and
#                        Tessaril runs with --playback and cava records the sink's monitor)
#
# Everything runs privately: a PulseAudio server whose default source is a pipe fed in real
# time with a tone that changes band and loudness every three blocks (every meter keeps
# moving); Tessaril on an Xvfb of its own (its disclaimer answered with Return); cava with
# its default configuration in xterm (100 x 30) on a second Xvfb; cava headless (raw output
# to /dev/null, 60 fps); and the floor (bench/FloorWindow.cpp: the same window with only its
# twenty logs, a line each every 100 ms, painted at frames; no meters, no sound) on a
# third Xvfb: what any window costs that keeps those, so what no change of ours can go
# below, and about what a silent room should cost. A pipe source delivers to every record stream, so all hear the same
# sound at once. CPU share = (utime + stime over the interval) / wall time, from
# /proc/PID/stat; peak memory = VmHWM from /proc/PID/status at the end. cava and xterm come
# with scripts/setup.sh --bench; without them only Tessaril's row is shown.
#
# Tessaril's row is followed by its sound thread's share (taking the sound in); when a target
# is missed the script says whether the floor alone, or the floor with that sound thread,
# already misses it.
#
# Out of sight, over the same seconds: a second Tessaril on an Xvfb of its own whose window is
# unmapped once it records (X11 then tells Qt the window is not exposed, as when it is
# minimised), and beside it what the program costs with no display work at all
# (bench/NoDisplay.cpp: the same sound input, analysis and log appends, the window never
# shown, no display server).
#
# Exit status: 0 the targets are met (Tessaril's whole at most half cava-in-xterm's whole, the
# program below headless cava and under 3 % of a core, peak memory under 120 MB; in sight in
# silence, the whole at most 1.5 times the cost with no display work; out of sight, the whole
# at most 1.2 times the cost with no display work and, with sound, at most 0.3 times the whole
# in sight), 1 a target is missed, 2 the measurement could not be made.
# Displays, PIDs and threads are set with printf -v and read back by name (${!name}).
# shellcheck disable=SC2034,SC2154
set -euo pipefail

readonly CpuTargetPercent=3
readonly OverTerminalTarget=0.5
readonly SilenceOverNoDisplayTarget=1.5
readonly MemoryTargetMb=120
readonly HiddenOverNoDisplayTarget=1.2
readonly HiddenOverShownTarget=0.3
readonly StartTimeoutS=30

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
program=${1:-$repo/build/app/tessaril}
seconds=${2:-30}
# Long enough for the logs' scroll bars to settle: each log's slider shrinks a pixel every few
# blocks for its first 25 s or so, and each time all twenty bars are repainted.
warmup=${WARMUP_SECONDS:-30}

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

ticks() {  # utime + stime of PID (or PID/task/TID), in clock ticks (fields 14 and 15)
    sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

# The thread of PID named NAME, as PID/task/TID, or nothing.
thread_of() {
    local task
    for task in /proc/"$1"/task/*; do
        if [ "$(cat "$task/comm" 2>/dev/null)" = "$2" ]; then
            echo "$1/task/${task##*/}"
            return
        fi
    done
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

# Starts an Xvfb of its own on a free display; sets the variable named $1 to the display
# name and the one named $2 to its PID.
start_xvfb() {
    local file=$work/display-$1
    exec 3>"$file"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb-$1.log" 2>&1 &
    local pid=$!
    exec 3>&-
    pids+=("$pid")
    wait_for "Xvfb" test -s "$file"
    printf -v "$1" ':%s' "$(head -n 1 "$file")"
    printf -v "$2" '%s' "$pid"
}

# --- Tessaril's display
start_xvfb DISPLAY tessaril_x
export DISPLAY

# --- the sound server; from here on every client of ours talks to it
source_kind=${COST_SOURCE:-input}
case "$source_kind" in
    input) program_options=(); recorded=fifo_src ;;
    playback) program_options=(--playback); recorded=out.monitor ;;
    *) die "COST_SOURCE is input or playback, not '$source_kind'" ;;
esac
"$repo/scripts/sound-server.sh" start "$pulse" --sinks 1 >/dev/null
# shellcheck disable=SC1091
. "$pulse/env"

# --- the program, its disclaimer answered
QT_QPA_PLATFORM=xcb "$program" "${program_options[@]}" >"$work/tessaril.log" 2>&1 &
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
xterm_pid=
xterm_x=
if command -v cava >/dev/null; then
    # Only the input is set: our source. Everything else (bars, 60 fps, smoothing, colours)
    # stays at cava's defaults, as people run it.
    cat >"$work/cava-input.conf" <<EOF
[input]
method = pulse
source = $recorded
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

    # cava drawn by ncurses into a real terminal window on an X server of its own.
    if command -v xterm >/dev/null; then
        start_xvfb xterm_display xterm_x
        DISPLAY=$xterm_display xterm -geometry 100x30 -e cava -p "$work/cava-input.conf" \
            </dev/null >"$work/xterm.log" 2>&1 &
        xterm_pid=$!
        pids+=("$xterm_pid")
        if within_timeout record_streams_at_least 3; then
            terminal_cava_pid=$(pgrep -P "$xterm_pid" -x cava | head -n 1 || true)
            [ -z "$terminal_cava_pid" ] || pids+=("$terminal_cava_pid")
        else
            echo "cost.sh: cava in xterm does not record; left out (log: $(tail -n 1 "$work/xterm.log"))" >&2
            xterm_pid=
        fi
    else
        echo "cost.sh: xterm is not installed: no cava in a terminal (scripts/setup.sh --bench)" >&2
    fi
else
    echo "cost.sh: cava is not installed: no comparison (scripts/setup.sh --bench)" >&2
fi

# --- the floor: the logs' lines alone
floor_program=${TESSARIL_FLOOR:-$(find "$(dirname "$program")/.." -name tessaril-floor -type f -perm -u+x 2>/dev/null | head -n 1)}
floor_pid=
floor_x=
if [ -n "$floor_program" ]; then
    start_xvfb floor_display floor_x
    DISPLAY=$floor_display QT_QPA_PLATFORM=xcb "$floor_program" >"$work/floor.log" 2>&1 &
    floor_pid=$!
    pids+=("$floor_pid")
else
    echo "cost.sh: no tessaril-floor next to the program: no floor row (build the target tessaril-floor)" >&2
fi

# Starts PROGRAM on an X server of its own, answers its disclaimer and waits until it records;
# NAME (what it is called in a message) names its log, NAME_pid its PID, NAME_x its X server's
# and NAME_display its display.
start_beside() {
    local name=$1 what=$2 binary=$3 streams display_var=${1}_display
    streams=$(pactl list short source-outputs 2>/dev/null | wc -l)
    start_xvfb "$display_var" "${name}_x"
    DISPLAY=${!display_var} QT_QPA_PLATFORM=xcb "$binary" "${program_options[@]}" >"$work/$name.log" 2>&1 &
    printf -v "${name}_pid" '%s' "$!"
    pids+=("$!")
    DISPLAY=${!display_var} timeout "$StartTimeoutS" xdotool search --sync --onlyvisible --name '^Warning$' >/dev/null ||
        die "$what's disclaimer did not show (log: $(tail -n 3 "$work/$name.log"))"
    DISPLAY=${!display_var} xdotool key Return
    wait_for "$what to record" record_streams_at_least $((streams + 1))
}

# --- an earlier build beside it, in sight on an X server of its own
before_pid=
before_x=
[ -z "${TESSARIL_BEFORE:-}" ] || start_beside before "the earlier build" "$TESSARIL_BEFORE"

# --- out of sight: a second Tessaril whose window is unmapped, and no display work at all
hidden_pid=
hidden_x=
start_beside hidden "the second program" "$program"
hidden_window=$(DISPLAY=$hidden_display timeout "$StartTimeoutS" xdotool search --sync --onlyvisible --name '^Tessaril$' | head -n 1)
[ -n "$hidden_window" ] || die "the second program's window did not show"
DISPLAY=$hidden_display xdotool windowunmap --sync "$hidden_window"

nodisplay_program=${TESSARIL_NODISPLAY:-$(find "$(dirname "$program")/.." -name tessaril-nodisplay -type f -perm -u+x 2>/dev/null | head -n 1)}
nodisplay_pid=
if [ -n "$nodisplay_program" ]; then
    streams=$(pactl list short source-outputs 2>/dev/null | wc -l)
    "$nodisplay_program" >"$work/nodisplay.log" 2>&1 &
    nodisplay_pid=$!
    pids+=("$nodisplay_pid")
    wait_for "the program with no display work to record" record_streams_at_least $((streams + 1))
else
    echo "cost.sh: no tessaril-nodisplay next to the program: no row for it (build the target tessaril-nodisplay)" >&2
fi

# --- the sound: varying levels in every band, in real time, into the pipe source or played
# into the sink (the generator is the process kept: once it ends, what it writes into ends too)
sound_into() {
    if [ "$source_kind" = playback ]; then
        paplay --raw --format=u8 --rate=44100 --channels=1 -d out
    else
        cat >"$pulse/src.fifo"
    fi
}
make_sound=${TESSARIL_MAKE_SOUND:-$(find "$(dirname "$program")/.." -name tessaril_make_sound -type f -perm -u+x 2>/dev/null | head -n 1)}
if [ -n "$make_sound" ]; then
    case "${COST_SOUND:-varying}" in
        varying | music) sound_kind=(--"${COST_SOUND:-varying}") ;;
        silence) sound_kind=(--constant 128) ;;
        *) die "COST_SOUND is varying, music or silence, not '$COST_SOUND'" ;;
    esac
    sound_source="$make_sound ${sound_kind[*]}"
    "$make_sound" "${sound_kind[@]}" --forever --pace 2>"$work/sound.log" > >(sound_into) &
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
# The program's recording thread: what taking the sound in costs, beside what it shows.
tessaril_sound=$(thread_of "$tessaril" tessaril-sound)
measured=(tessaril tessaril_sound tessaril_x cava_pid terminal_cava_pid xterm_pid xterm_x floor_pid floor_x
    before_pid before_x hidden_pid hidden_x nodisplay_pid)
declare -A before after
clk_tck=$(getconf CLK_TCK)
t0=$(date +%s.%N)
for name in "${measured[@]}"; do
    [ -z "${!name}" ] || before[$name]=$(ticks "${!name}")
done
sleep "$seconds"
t1=$(date +%s.%N)
for name in "${measured[@]}"; do
    [ -z "${!name}" ] && continue
    [ -e "/proc/${!name}/stat" ] || die "$name ended while measured"
    after[$name]=$(ticks "${!name}")
done
tessaril_peak=$(peak_kb "$tessaril")
cava_peak=
[ -z "$cava_pid" ] || cava_peak=$(peak_kb "$cava_pid")

share() {  # NAME -> percent of one core over the interval, or - when not measured
    local name=$1
    if [ -z "${after[$name]:-}" ]; then echo -; return; fi
    awk -v d="$((after[$name] - before[$name]))" -v hz="$clk_tck" -v t0="$t0" -v t1="$t1" \
        'BEGIN { printf "%.2f", 100 * d / hz / (t1 - t0) }'
}
sum() {  # shares (- counts as 0) -> their sum
    awk 'BEGIN { s = 0; for (i = 1; i < ARGC; ++i) if (ARGV[i] != "-") s += ARGV[i]; printf "%.2f", s }' "$@"
}
ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (a != "-" && b != "-" && b > 0) printf "%.2f", a / b; else print "-" }'
}
mb() {
    awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'
}
below() {
    awk -v a="$1" -v b="$2" 'BEGIN { exit !(a != "-" && b != "-" && a < b) }'
}

tessaril_cpu=$(share tessaril)
tessaril_sound_cpu=$(share tessaril_sound)
tessaril_x_cpu=$(share tessaril_x)
tessaril_whole=$(sum "$tessaril_cpu" "$tessaril_x_cpu")
cava_cpu=$(share cava_pid)
term_cava_cpu=$(share terminal_cava_pid)
xterm_cpu=$(share xterm_pid)
xterm_x_cpu=$(share xterm_x)
term_whole=-
[ "$term_cava_cpu" = - ] || term_whole=$(sum "$term_cava_cpu" "$xterm_cpu" "$xterm_x_cpu")
floor_cpu=$(share floor_pid)
floor_x_cpu=$(share floor_x)
floor_whole=-
[ "$floor_cpu" = - ] || floor_whole=$(sum "$floor_cpu" "$floor_x_cpu")
before_cpu=$(share before_pid)
before_x_cpu=$(share before_x)
before_whole=-
[ "$before_cpu" = - ] || before_whole=$(sum "$before_cpu" "$before_x_cpu")
hidden_cpu=$(share hidden_pid)
hidden_x_cpu=$(share hidden_x)
hidden_whole=$(sum "$hidden_cpu" "$hidden_x_cpu")
nodisplay_cpu=$(share nodisplay_pid)

echo "sound: $sound_source, recorded as $source_kind ($recorded)"
echo "measured $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }') s after ${warmup} s of sound, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-22s %9s %9s %9s %9s   (%% of one core)\n' side program terminal "X server" whole
printf '%-22s %9s %9s %9s %9s\n' tessaril "$tessaril_cpu" - "$tessaril_x_cpu" "$tessaril_whole"
printf '%-22s %9s\n' "  its sound thread" "$tessaril_sound_cpu"
printf '%-22s %9s %9s %9s %9s\n' "cava in xterm 100x30" "$term_cava_cpu" "$xterm_cpu" "$xterm_x_cpu" "$term_whole"
printf '%-22s %9s %9s %9s %9s\n' "cava headless" "$cava_cpu" - - "$cava_cpu"
[ "$floor_cpu" = - ] || printf '%-22s %9s %9s %9s %9s\n' "floor: logs" "$floor_cpu" - "$floor_x_cpu" "$floor_whole"
[ "$before_cpu" = - ] || printf '%-22s %9s %9s %9s %9s\n' "tessaril, earlier build" "$before_cpu" - "$before_x_cpu" "$before_whole"
echo "ratios: tessaril whole / cava-in-xterm whole $(ratio "$tessaril_whole" "$term_whole"); tessaril program / cava headless $(ratio "$tessaril_cpu" "$cava_cpu")"
[ "$before_cpu" = - ] ||
    echo "ratios: earlier build whole / cava-in-xterm whole $(ratio "$before_whole" "$term_whole"); tessaril whole / earlier build whole $(ratio "$tessaril_whole" "$before_whole")"
if [ "$nodisplay_cpu" != - ]; then
    echo "ratios: in sight, tessaril whole / no display work $(ratio "$tessaril_whole" "$nodisplay_cpu")"
    [ "$before_cpu" = - ] ||
        echo "ratios: in sight, earlier build whole / no display work $(ratio "$before_whole" "$nodisplay_cpu")"
fi
[ "$floor_cpu" = - ] ||
    echo "ratios: tessaril whole / floor whole $(ratio "$tessaril_whole" "$floor_whole"); floor whole / cava-in-xterm whole $(ratio "$floor_whole" "$term_whole"); floor program / cava headless $(ratio "$floor_cpu" "$cava_cpu")"
printf '%-22s %9s %9s %9s %9s\n' "tessaril out of sight" "$hidden_cpu" - "$hidden_x_cpu" "$hidden_whole"
[ "$nodisplay_cpu" = - ] || printf '%-22s %9s %9s %9s %9s\n' "no display work" "$nodisplay_cpu" - - "$nodisplay_cpu"
echo "out of sight: whole / no display work $(ratio "$hidden_whole" "$nodisplay_cpu") (target at most $HiddenOverNoDisplayTarget); whole / tessaril's whole in sight $(ratio "$hidden_whole" "$tessaril_whole") (target at most $HiddenOverShownTarget)"
echo "peak memory: tessaril $(mb "$tessaril_peak") MB${cava_peak:+, cava $(mb "$cava_peak") MB}"

verdict=0
at_most() {  # A B FACTOR: whether A is at most FACTOR times B
    awk -v a="$1" -v b="$2" -v f="$3" 'BEGIN { exit !(a != "-" && b != "-" && a <= f * b) }'
}
silent=0
[ "${COST_SOUND:-varying}" = silence ] && silent=1
if [ "$silent" = 0 ] && [ "$term_whole" != - ] && ! at_most "$tessaril_whole" "$term_whole" "$OverTerminalTarget"; then
    echo "target missed: tessaril's whole display above $OverTerminalTarget times cava in a terminal"
    verdict=1
fi
if [ "$silent" = 1 ] && [ "$nodisplay_cpu" != - ] && ! at_most "$tessaril_whole" "$nodisplay_cpu" "$SilenceOverNoDisplayTarget"; then
    echo "target missed: in silence, tessaril's whole display above $SilenceOverNoDisplayTarget times its cost with no display work"
    verdict=1
fi
if [ "$cava_cpu" != - ] && ! below "$tessaril_cpu" "$cava_cpu"; then
    echo "target missed: tessaril uses more CPU than headless cava"
    verdict=1
fi
below "$tessaril_cpu" "$CpuTargetPercent" || {
    echo "target missed: tessaril at or above $CpuTargetPercent % of a core"
    verdict=1
}
[ "$tessaril_peak" -lt $((MemoryTargetMb * 1024)) ] || {
    echo "target missed: tessaril peak memory at or above $MemoryTargetMb MB"
    verdict=1
}
if [ "$nodisplay_cpu" != - ] && ! at_most "$hidden_whole" "$nodisplay_cpu" "$HiddenOverNoDisplayTarget"; then
    echo "target missed: out of sight, tessaril's whole above $HiddenOverNoDisplayTarget times its cost with no display work"
    verdict=1
fi
if [ "$silent" = 0 ] && ! at_most "$hidden_whole" "$tessaril_whole" "$HiddenOverShownTarget"; then
    echo "target missed: out of sight, tessaril's whole above $HiddenOverShownTarget times its whole in sight"
    verdict=1
fi
# Where the floor itself misses a target, no change to what Tessaril adds can meet it; nor
# where the floor and taking the sound in (the sound thread) together miss it.
if [ "$verdict" -ne 0 ] && [ "$floor_cpu" != - ]; then
    with_sound_whole=$(sum "$floor_whole" "$tessaril_sound_cpu")
    with_sound_cpu=$(sum "$floor_cpu" "$tessaril_sound_cpu")
    if [ "$silent" = 0 ] && [ "$term_whole" != - ] && ! at_most "$floor_whole" "$term_whole" "$OverTerminalTarget"; then
        echo "the floor alone is above $OverTerminalTarget times cava in a terminal, whole display"
    elif [ "$silent" = 0 ] && [ "$term_whole" != - ] && [ "$tessaril_sound_cpu" != - ] &&
        ! at_most "$with_sound_whole" "$term_whole" "$OverTerminalTarget"; then
        echo "the floor and the sound thread alone ($with_sound_whole) are above $OverTerminalTarget times cava in a terminal ($term_whole), whole display"
    fi
    if [ "$cava_cpu" != - ] && ! below "$floor_cpu" "$cava_cpu"; then
        echo "the floor alone uses more CPU than headless cava"
    elif [ "$cava_cpu" != - ] && [ "$tessaril_sound_cpu" != - ] && ! below "$with_sound_cpu" "$cava_cpu"; then
        echo "the floor and the sound thread alone ($with_sound_cpu) use more CPU than headless cava"
    fi
fi
[ "$verdict" -ne 0 ] || echo "targets met"
exit "$verdict"
