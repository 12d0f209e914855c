#!/bin/bash
# The fault soak: the real window records for MINUTES (default 60) from a private PulseAudio
# with two pipe sources while the server is killed, hung, ended and restarted, the default
# source unplugged and plugged back and the default changed, at random intervals of 10–60 s.
# Prints every fault as it closes, then the report (see tests/soak/FaultSoak.cpp).
#
#   tests/soak/soak.sh [MINUTES [SEED]]       SOAK=path/to/tessaril-soak to use another build
#
# Exit status: that of tessaril-soak (0 pass, 1 fail, 2 could not start).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
minutes=${1:-60}
seed=${2:-}
soak=${SOAK:-$root/build/tests/soak/tessaril-soak}
script=$root/scripts/sound-server.sh

[ -x "$soak" ] || { echo "soak.sh: $soak is not built (cmake --build build --target tessaril-soak)" >&2; exit 2; }

dir=$(mktemp -d /tmp/tessaril-soak-XXXXXX)
cleanup() {
    "$script" stop "$dir" >/dev/null 2>&1 || true
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

"$script" start "$dir" --sources 2 --owner $$

args=(--server "$dir" --script "$script" --minutes "$minutes")
[ -z "$seed" ] || args+=(--seed "$seed")
status=0
# The server's environment for the program alone (it sets HOME); the window on Qt's
# offscreen platform.
(. "$dir/env" && QT_QPA_PLATFORM=offscreen exec "$soak" "${args[@]}") || status=$?
exit $status
