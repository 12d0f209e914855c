#!/bin/bash
# Takes a screenshot of Tessaril at work: a virtual X screen, a private sound server fed
# with changing test sound, the disclaimer answered, a few seconds of meters and logs.
#
#   scripts/screenshot.sh [PROGRAM] [--scale N] [--seconds S] [--out FILE]
#                         [--music FILE.wav [--start S]] [--window]
#
# PROGRAM defaults to build/app/tessaril; nothing is built here. The picture goes to
# FILE, by default screenshot-Nx.png in the program's build folder. --scale runs Qt with
# QT_SCALE_FACTOR=N on a screen large enough for it. --music plays a WAV file (any rate,
# PCM) from S seconds in, at full volume, instead of test sound; --window takes the window
# alone, not the screen, as a small PNG. scripts/readme-pictures.sh uses both for the
# README's picture.
# Needs Xvfb, xdotool, imagemagick (import), pulseaudio and pulseaudio-utils.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
program=
scale=1
seconds=4
out=
music=
start=0
window=
while [ $# -gt 0 ]; do
    case "$1" in
        --scale) scale=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        --out) out=$2; shift 2 ;;
        --music) music=$2; shift 2 ;;
        --start) start=$2; shift 2 ;;
        --window) window=1; shift ;;
        -h | --help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        -*) echo "screenshot.sh: unknown option '$1'" >&2; exit 2 ;;
        *) program=$1; shift ;;
    esac
done
program=${program:-$here/../build/app/tessaril}
[ -x "$program" ] || { echo "screenshot.sh: no program at $program (build it first)" >&2; exit 1; }
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
build=$(cd "$(dirname "$program")/.." && pwd)   # build/app/tessaril -> build
out=${out:-$build/screenshot-${scale}x.png}
[ -z "$music" ] || [ -f "$music" ] || { echo "screenshot.sh: no music at $music" >&2; exit 1; }
for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d /tmp/tessaril-shot.XXXXXX)
xvfb_pid= program_pid= feeder_pid=
cleanup() {
    local pid
    for pid in $feeder_pid $program_pid; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $feeder_pid $program_pid; do
        wait "$pid" 2>/dev/null || true
    done
    "$here/sound-server.sh" stop "$work/pulse" >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A virtual screen on a display number Xvfb picks itself; room for the window at 2x.
if [ "$scale" -gt 1 ] 2>/dev/null; then screen=2400x1600x24; else screen=1280x800x24; fi
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
[ -s "$work/display" ] || { echo "screenshot.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

"$here/sound-server.sh" start "$work/pulse" >/dev/null

(
    . "$work/pulse/env"
    exec env QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" "$program"
) >"$work/program.log" 2>&1 &
program_pid=$!

# The disclaimer comes first; Return accepts it. The window can be found a moment before
# it takes keys (or be replaced), so answer again until the program records. The key goes in
# a command of its own: chained after the search, its release was lost with the disclaimer
# and the X server repeated Return into the window every 40 ms.
recording=
for _ in $(seq 20); do
    timeout 10 xdotool search --sync --onlyvisible --name '^Warning$' windowfocus --sync >/dev/null 2>&1 \
        && xdotool key Return || true
    if "$here/sound-server.sh" wait-recording "$work/pulse" 3 >/dev/null 2>&1; then
        recording=1
        break
    fi
    kill -0 "$program_pid" 2>/dev/null || break
done
[ -n "$recording" ] || { echo "screenshot.sh: the program did not start recording" >&2; cat "$work/program.log" >&2; exit 1; }

# Changing sound in real time: the music asked for, else the test-sound program if it is
# built, else a plain tone.
make_sound=$build/tests/support/tessaril_make_sound
if [ -n "$music" ]; then
    python3 -c '
import array, sys, time, wave
# Plain Python: the audioop module is gone from Python 3.13 (Debian 13).
with wave.open(sys.argv[1]) as w:
    rate, width, channels = w.getframerate(), w.getsampwidth(), w.getnchannels()
    w.setpos(min(int(float(sys.argv[2]) * rate), w.getnframes()))
    raw = w.readframes(min(w.getnframes(), int(float(sys.argv[3]) * rate)))
if channels > 2:
    sys.exit("screenshot.sh: --music takes mono or stereo")
if width == 1:  # a WAV file keeps 8-bit samples unsigned
    values = [b - 128 for b in raw]
elif width == 3:
    values = [int.from_bytes(raw[k:k + 3], "little", signed=True) for k in range(0, len(raw) - 2, 3)]
else:
    values = array.array({2: "h", 4: "i"}[width], raw[:len(raw) // width * width])
if sys.byteorder == "big" and width in (2, 4):
    values.byteswap()
if channels == 2:
    values = [(a + b) / 2 for a, b in zip(values[0::2], values[1::2])]
peak = max(map(abs, values), default=0) or 1
# As loud as it can be without clipping, as a player turned up would play it, at 44,100 Hz
# (the nearest sample), unsigned 8-bit as recorded.
scale = 0.95 * 127 / peak
count = len(values) * 44100 // rate
sound = bytes(128 + round(values[k * rate // 44100] * scale) for k in range(count)) or bytes([128]) * 441
n, start = 0, time.monotonic()
while True:  # over and over, paced to real time
    piece = sound[n % len(sound):n % len(sound) + 441]
    sys.stdout.buffer.write(piece)
    sys.stdout.flush()
    n += len(piece)
    time.sleep(max(0, start + n / 44100 - time.monotonic()))
' "$music" "$start" "$((seconds + 30))" >"$work/pulse/src.fifo" 2>"$work/feeder.log" &
elif [ -x "$make_sound" ]; then
    "$make_sound" --varying --pace --forever >"$work/pulse/src.fifo" 2>/dev/null &
else
    python3 -c '
import math, sys, time
n, start = 0, time.monotonic()
while True:
    sys.stdout.buffer.write(bytes(128 + round(100 * math.sin(2 * math.pi * (1000 + 500 * math.sin(k / 44100)) * k / 44100)) for k in range(n, n + 441)))
    sys.stdout.flush()
    n += 441
    time.sleep(max(0, start + n / 44100 - time.monotonic()))
' >"$work/pulse/src.fifo" 2>/dev/null &
fi
feeder_pid=$!

sleep "$seconds"
kill -0 "$program_pid" 2>/dev/null || { echo "screenshot.sh: the program ended early" >&2; cat "$work/program.log" >&2; exit 1; }
if [ -n "$window" ]; then
    id=$(xdotool search --onlyvisible --name '^Tessaril$' | head -n1)
    [ -n "$id" ] || { echo "screenshot.sh: no window named Tessaril" >&2; exit 1; }
    # Few colours are enough for meters and digits: a picture of a few tens of kilobytes.
    import -window "$id" -strip +dither -colors 64 -define png:compression-level=9 "$out"
else
    import -window root "$out"
fi
echo "$out"
