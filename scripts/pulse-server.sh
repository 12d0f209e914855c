#!/bin/bash
# A private PulseAudio server with pipe sources, for feeding known sound to Tessaril.
#
#   pulse-server.sh start DIR [--sources N] [--owner PID]
#                                             start a daemon whose files all live in DIR;
#                                             with --owner it stops by itself once PID is gone
#   pulse-server.sh stop DIR                  stop it (by PID) and wait until it is gone
#   pulse-server.sh wait-recording DIR [S]    wait up to S seconds (default 10) for a record stream
#
# start loads N pipe sources (default 1), unsigned 8-bit mono 44,100 Hz: fifo_src fed
# through DIR/src.fifo, fifo_src2 through DIR/src2.fifo, and so on. The last one loaded
# is the default source. Clients reach the server after `. DIR/env` (note: it also sets
# HOME, so source it only in the shell of a test client). The daemon's log is DIR/pulse.log,
# its PID is in DIR/pid.
#
# A pipe source is not clocked and is drained only while somebody records: feed its FIFO
# after wait-recording has returned, or the writer blocks once the pipe is full.
set -eu

readonly StartTimeoutS=10
readonly StopTimeoutS=5

die() {
    echo "pulse-server.sh: $*" >&2
    exit 1
}

usage() {
    sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

# Runs a client command against the server in $dir.
client() {
    env PULSE_SERVER="unix:$dir/native" XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime/pulse" \
        PULSE_STATE_PATH="$dir/state" PULSE_COOKIE="$dir/cookie" HOME="$dir/home" "$@"
}

running_pid() {
    local pid
    [ -f "$dir/pid" ] || return 1
    pid=$(cat "$dir/pid")
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 1
    # A stale PID file must not make us signal whatever process reuses the number.
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q "pulseaudio -n -F $dir/server.pa" || return 1
    echo "$pid"
}

fifo_of() {  # source number (1-based) -> FIFO path
    if [ "$1" -eq 1 ]; then echo "$dir/src.fifo"; else echo "$dir/src$1.fifo"; fi
}

name_of() {  # source number (1-based) -> source name
    if [ "$1" -eq 1 ]; then echo fifo_src; else echo "fifo_src$1"; fi
}

start() {
    local sources=1 owner=
    while [ $# -gt 0 ]; do
        case "$1" in
            --owner)
                [ $# -ge 2 ] || die "--owner needs a PID"
                owner=$2
                shift 2
                ;;
            --sources)
                [ $# -ge 2 ] || die "--sources needs a number"
                sources=$2
                shift 2
                ;;
            *) die "start: unknown option '$1'" ;;
        esac
    done
    case "$sources" in
        '' | *[!0-9]*) die "--sources: '$sources' is not a number" ;;
    esac
    [ "$sources" -le 9 ] || die "--sources: at most 9"

    command -v pulseaudio >/dev/null || die "pulseaudio is not installed (package pulseaudio)"
    command -v pactl >/dev/null || die "pactl is not installed (package pulseaudio-utils)"

    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    [ ${#dir} -le 90 ] || die "DIR is too long for a unix socket path: $dir"
    if pid=$(running_pid); then
        die "a server is already running in $dir (PID $pid); stop it first"
    fi

    mkdir -p "$dir/runtime/pulse" "$dir/state" "$dir/home"
    chmod 0700 "$dir/runtime" "$dir/runtime/pulse"
    rm -f "$dir/native" "$dir/pid" "$dir/env" "$dir"/src*.fifo

    {
        echo "load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native"
        local k
        for ((k = 1; k <= sources; ++k)); do
            echo "load-module module-pipe-source source_name=$(name_of "$k") file=$(fifo_of "$k") format=u8 rate=44100 channels=1"
        done
        if [ "$sources" -ge 1 ]; then
            echo "set-default-source $(name_of "$sources")"
        fi
    } >"$dir/server.pa"

    # The daemon's output goes to its log, never to our caller's pipes (a test runner
    # waits for those to close).
    # A plain command, not the client() function: $! must be the daemon itself, not a
    # subshell around it.
    env PULSE_SERVER="unix:$dir/native" XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime/pulse" \
        PULSE_STATE_PATH="$dir/state" PULSE_COOKIE="$dir/cookie" HOME="$dir/home" \
        pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
        --disable-shm=yes --log-target=stderr </dev/null >"$dir/pulse.log" 2>&1 &
    local pid=$!
    echo "$pid" >"$dir/pid"

    local deadline=$((SECONDS + StartTimeoutS))
    until client pactl info >/dev/null 2>&1; do
        if ! kill -0 "$pid" 2>/dev/null; then
            rm -f "$dir/pid"
            tail -n 20 "$dir/pulse.log" >&2 || true
            die "the server exited during start; log: $dir/pulse.log"
        fi
        if [ $SECONDS -ge $deadline ]; then
            kill -KILL "$pid" 2>/dev/null || true
            rm -f "$dir/pid"
            tail -n 20 "$dir/pulse.log" >&2 || true
            die "the server did not answer within ${StartTimeoutS} s; log: $dir/pulse.log"
        fi
        sleep 0.05
    done

    cat >"$dir/env" <<EOF
export PULSE_SERVER='unix:$dir/native'
export XDG_RUNTIME_DIR='$dir/runtime'
export PULSE_RUNTIME_PATH='$dir/runtime/pulse'
export PULSE_STATE_PATH='$dir/state'
export PULSE_COOKIE='$dir/cookie'
export HOME='$dir/home'
EOF
    # A test killed by its time limit never calls stop: the daemon then follows its owner.
    if [ -n "$owner" ]; then
        (
            while kill -0 "$owner" 2>/dev/null && kill -0 "$pid" 2>/dev/null; do sleep 1; done
            kill -TERM "$pid" 2>/dev/null || true
        ) </dev/null >/dev/null 2>&1 &
    fi
    echo "pulse-server.sh: PID $pid, $sources source(s), socket $dir/native"
}

stop() {
    local pid
    if ! pid=$(running_pid); then
        rm -f "$dir/pid"
        echo "pulse-server.sh: no server running in $dir"
        return 0
    fi
    kill -TERM "$pid" 2>/dev/null || true
    local deadline=$((SECONDS + StopTimeoutS))
    while kill -0 "$pid" 2>/dev/null; do
        if [ $SECONDS -ge $deadline ]; then
            echo "pulse-server.sh: PID $pid ignored SIGTERM, killing it" >&2
            kill -KILL "$pid" 2>/dev/null || true
            deadline=$((SECONDS + StopTimeoutS))
        fi
        sleep 0.05
    done
    rm -f "$dir/pid"
    echo "pulse-server.sh: stopped PID $pid"
}

wait_recording() {
    local timeout=${1:-10}
    case "$timeout" in
        '' | *[!0-9]*) die "wait-recording: '$timeout' is not a whole number of seconds" ;;
    esac
    running_pid >/dev/null || die "no server running in $dir"
    local deadline=$((SECONDS + timeout))
    while :; do
        if [ -n "$(client pactl list short source-outputs 2>/dev/null)" ]; then
            return 0
        fi
        [ $SECONDS -lt $deadline ] || die "no record stream within $timeout s"
        sleep 0.05
    done
}

[ $# -ge 2 ] || usage
command=$1
dir=$2
shift 2
if [ -d "$dir" ]; then dir=$(cd "$dir" && pwd); fi
case "$command" in
    start) start "$@" ;;
    stop) [ $# -eq 0 ] || usage; stop ;;
    wait-recording) [ $# -le 1 ] || usage; wait_recording "$@" ;;
    *) usage ;;
esac
