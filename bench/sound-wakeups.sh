#!/bin/bash
# How often the program's sound thread wakes, and how large the pieces are that the server
# sends it, for each kind of source: the pipe source the tests and cost.sh feed (441 bytes
# every 10 ms), a null sink's monitor and a sine source (both clocked by the server's own
# timer, as a sound card is). The program with no display work records each in turn;
# wakes are the sound thread's voluntary context switches, bytes per wake what reached it.
#
# usage: sound-wakeups.sh [NODISPLAY [SECONDS]] [--pipewire]
#   NODISPLAY  tessaril-nodisplay (default: build/bench/tessaril-nodisplay)
#   SECONDS    measured interval per source (default 10), after 3 s of settling
# The server's environment is read at run time.
# shellcheck disable=SC1091
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
server_args=()
args=()
for a in "$@"; do
    if [ "$a" = --pipewire ]; then server_args+=(--pipewire); else args+=("$a"); fi
done
nodisplay=${args[0]:-$repo/build/bench/tessaril-nodisplay}
seconds=${args[1]:-10}
make_sound=$(find "$(dirname "$nodisplay")/.." -name tessaril_make_sound -type f -perm -u+x | head -n 1)
if [ ! -x "$nodisplay" ] || [ -z "$make_sound" ]; then
    echo "sound-wakeups.sh: build tessaril-nodisplay and tessaril_make_sound" >&2
    exit 2
fi

work=$(mktemp -d)
feeder=
recorder=
cleanup() {
    if [ -n "$feeder" ]; then kill "$feeder" 2>/dev/null || true; fi
    if [ -n "$recorder" ]; then kill "$recorder" 2>/dev/null || true; fi
    "$repo/scripts/sound-server.sh" stop "$work" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
"$repo/scripts/sound-server.sh" start "$work" --sinks 1 --owner $$ "${server_args[@]}" >/dev/null

in_server() { (. "$work/env" && exec "$@"); }

# The sound thread's voluntary context switches: each is a wait for the server's next piece.
switches() { awk '/^voluntary_ctxt_switches/ {print $2}' "/proc/$1/task/$2/status"; }

measure() {
    local label=$1 pid tid s0 s1
    (. "$work/env" && exec "$nodisplay") >"$work/nodisplay.log" 2>&1 &
    pid=$!
    recorder=$pid
    in_server "$repo/scripts/sound-server.sh" wait-recording "$work" 10 >/dev/null
    if [ "$label" = "pipe source" ]; then
        "$make_sound" --varying --forever --pace >"$work/src.fifo" 2>/dev/null &
        feeder=$!
    fi
    sleep 3
    tid=
    for t in "/proc/$pid/task/"*; do
        [ "$(cat "$t/comm")" = tessaril-sound ] && tid=${t##*/}
    done
    [ -n "$tid" ] || { echo "sound-wakeups.sh: no sound thread" >&2; exit 2; }
    s0=$(switches "$pid" "$tid")
    sleep "$seconds"
    s1=$(switches "$pid" "$tid")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    recorder=
    [ -n "$feeder" ] && { kill "$feeder" 2>/dev/null || true; wait "$feeder" 2>/dev/null || true; feeder=; }
    awk -v l="$label" -v n=$((s1 - s0)) -v s="$seconds" \
        'BEGIN { w = n / s; printf "%-22s %7.1f wakes/s  %7.0f bytes/wake\n", l, w, 44100 / w }'
}

measure "pipe source"
in_server pactl set-default-source out.monitor
measure "null sink monitor"
# A sine source posts in pieces of its own fixed length, whatever the stream asks for;
# pipewire-pulse has none.
if in_server pactl load-module module-sine-source source_name=sine rate=44100 frequency=1000 >/dev/null 2>&1; then
    in_server pactl set-default-source sine
    measure "sine source"
else
    echo "sine source            (the server has no module-sine-source)"
fi
