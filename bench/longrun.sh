#!/bin/sh
# Runs the long-run memory check and reports its verdict.
#
# usage: longrun.sh [PROGRAM [BLOCKS [MAX_SLOPE]]]
#   PROGRAM    tessaril-longrun (default: build/bench/tessaril-longrun beside this folder)
#   BLOCKS     100 ms blocks to feed (default 864000 = 24 h of sound)
#   MAX_SLOPE  allowed growth once settled, kB per 100,000 blocks (default: the program's)
# Exit status: that of the program (0 memory flat, 1 memory grew, 2 usage).
set -u

here=$(cd "$(dirname "$0")" && pwd)
program=${1:-$here/../build/bench/tessaril-longrun}
blocks=${2:-864000}
max_slope=${3:-}

if [ ! -x "$program" ]; then
    echo "longrun.sh: no program at $program (build the target tessaril-longrun)" >&2
    exit 2
fi

echo "long run: $blocks blocks ($(awk "BEGIN { printf \"%.1f\", $blocks / 36000 }") h of sound) through $program"
start=$(date +%s)
# shellcheck disable=SC2086  # an empty limit is left out
QT_QPA_PLATFORM=offscreen "$program" "$blocks" $max_slope
status=$?
echo "wall time $(($(date +%s) - start)) s, exit status $status"
exit $status
