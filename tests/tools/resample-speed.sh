#!/usr/bin/env bash
# Reports how fast tessaril-analyze reads a one-hour 48 kHz 16-bit stereo WAV (noise), which
# it resamples to 44,100 Hz, and its peak memory, printing lines and drawing the picture of
# --png (from the file, and from a pipe of raw samples whose length is not known): figures to read,
# not a test that fails.
# usage: tests/tools/resample-speed.sh [BUILD_DIR]   (default build-tools, then build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-$( [ -x build-tools/tools/tessaril-analyze ] && echo build-tools || echo build )}
tool=$build/tools/tessaril-analyze
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }

rate=48000 channels=2 seconds=3600
work=$(mktemp -d "${TMPDIR:-/tmp}/tessaril-speed.XXXXXX")
trap 'rm -rf "$work"' EXIT
wav=$work/hour48k.wav
data=$((rate * channels * 2 * seconds))
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }
{
    printf 'RIFF'; le32 $((data + 36)); printf 'WAVEfmt '; le32 16
    printf '\x01\x00'; printf "\\x$(printf %02x $channels)\\x00"; le32 $rate; le32 $((rate * channels * 2))
    printf "\\x$(printf %02x $((channels * 2)))\\x00\\x10\\x00"; printf 'data'; le32 $data
    head -c "$data" /dev/urandom
} >"$wav"

/usr/bin/time -f '%e %M' -o "$work/time" "$tool" "$wav" >"$work/levels" 2>"$work/notes"
read -r elapsed peak_kb <"$work/time"
blocks=$(wc -l <"$work/levels")
echo "one hour at $rate Hz, $channels channels: $blocks blocks in ${elapsed} s," \
     "$(awk -v b="$blocks" -v s="$elapsed" 'BEGIN { printf "%.0f", b / s }') blocks/s," \
     "peak memory $((peak_kb / 1024)) MB"
cat "$work/notes"

# The same hour as a file, and as raw 8-bit noise through a pipe, whose length is not known.
for how in file pipe; do
    if [ $how = file ]; then
        /usr/bin/time -f '%e %M' -o "$work/time" "$tool" --png "$work/hour.png" "$wav" 2>"$work/notes"
    else
        head -c $((44100 * seconds)) /dev/urandom |
            /usr/bin/time -f '%e %M' -o "$work/time" "$tool" --png "$work/hour.png" --raw - 2>"$work/notes"
    fi
    read -r elapsed peak_kb <"$work/time"
    echo "--png, an hour from a $how: ${elapsed} s, peak memory $((peak_kb / 1024)) MB," \
         "picture $(($(stat -c %s "$work/hour.png") / 1024)) KB"
    rm -f "$work/hour.png"
done
