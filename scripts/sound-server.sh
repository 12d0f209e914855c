#!/bin/bash
# A private sound server with pipe sources, for feeding known sound to Tessaril: PulseAudio,
# or PipeWire speaking PulseAudio's protocol through pipewire-pulse.
#
#   sound-server.sh start DIR [--sources N] [--sinks N] [--rate HZ] [--owner PID] [--pipewire]
#                                      start a server whose files all live in DIR; with --owner
#                                      it stops by itself once PID is gone
#   sound-server.sh stop DIR           stop everything it started (by PID), wait until gone
#   sound-server.sh kill DIR [SIGNAL]  signal the process that clients talk to (default KILL:
#                                      a crash; STOP and CONT: a hang and its end)
#   sound-server.sh restart DIR        start that process again after kill, with the same
#                                      sources (what a restart of the user's server does)
#   sound-server.sh add-source DIR [N] [--not-default]
#                                      load pipe source N (default: one more) and make it
#                                      the default unless told not to (a microphone plugged
#                                      in, or back in)
#   sound-server.sh remove-source DIR N  unload pipe source N (a microphone unplugged)
#   sound-server.sh add-sink DIR [N]   load null sink N (default: one more) and make it the
#                                      default (speakers plugged in, or back in)
#   sound-server.sh remove-sink DIR N  unload null sink N (speakers unplugged)
#   sound-server.sh wait-recording DIR [S]
#                                      wait up to S seconds (default 10) for a record stream
#
# start loads N pipe sources (default 1, 0 allowed), unsigned 8-bit mono at HZ (default 44100):
# fifo_src fed through DIR/src.fifo, fifo_src2 through DIR/src2.fifo, and so on. The last
# one loaded is the default source. Clients reach the server after `. DIR/env` (note: it
# also sets HOME, so source it only in the shell of a test client). Logs are DIR/*.log;
# the PID clients talk to is in DIR/pid, the others in DIR/pids.
#
# With --pipewire, a private D-Bus session bus, pipewire, wireplumber and pipewire-pulse
# run instead. Its graph runs at 48 kHz: constant sound and tones starting on a block
# boundary come through exactly, wideband sound does not.
#
# With --sinks N it also loads N null sinks, out, out2, ...: outputs whose monitors record
# what is played into them (paplay -d out2 ...); the last one is the default sink. A null sink
# is clocked: its monitor delivers silence while nothing plays.
#
# A pipe source is not clocked and is drained only while somebody records: feed its FIFO
# after wait-recording has returned, or the writer blocks once the pipe is full.
set -eu

readonly StartTimeoutS=10
readonly StopTimeoutS=5

die() {
    echo "sound-server.sh: $*" >&2
    exit 1
}

usage() {
    sed -n '5,25p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

# The environment of every process started here and of its clients.
environment() {
    local socket=$dir/native
    [ "$(kind)" = pipewire ] && socket=$dir/runtime/pulse/native
    cat <<EOF
export PULSE_SERVER='unix:$socket'
export XDG_RUNTIME_DIR='$dir/runtime'
export PULSE_RUNTIME_PATH='$dir/runtime/pulse'
export PULSE_STATE_PATH='$dir/state'
export PULSE_COOKIE='$dir/cookie'
export HOME='$dir/home'
export XDG_CONFIG_HOME='$dir/home/.config'
export XDG_STATE_HOME='$dir/home/.local/state'
export DBUS_SESSION_BUS_ADDRESS='unix:path=$dir/bus'
export TESSARIL_SOUND_SERVER_DIR='$dir'
EOF
}

kind() { cat "$dir/kind" 2>/dev/null || echo pulseaudio; }

client() { (. "$dir/env" && "$@"); }

# PID in FILE if that process still runs and was started for DIR: a stale PID file must
# not make us signal whatever process reuses the number.
live_pid() {
    local pid
    [ -f "$1" ] || return 1
    pid=$(cat "$1")
    [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 1
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "TESSARIL_SOUND_SERVER_DIR=$dir" || return 1
    echo "$pid"
}

fifo_of() {  # source number (1-based) -> FIFO path
    if [ "$1" -eq 1 ]; then echo "$dir/src.fifo"; else echo "$dir/src$1.fifo"; fi
}

name_of() {  # source number (1-based) -> source name
    if [ "$1" -eq 1 ]; then echo fifo_src; else echo "fifo_src$1"; fi
}

sink_name_of() {  # sink number (1-based) -> sink name
    if [ "$1" -eq 1 ]; then echo out; else echo "out$1"; fi
}

pipe_source_args() {  # source number -> module arguments
    echo "source_name=$(name_of "$1") file=$(fifo_of "$1") format=u8 rate=$(cat "$dir/rate" 2>/dev/null || echo 44100) channels=1 source_properties=device.description=Pipe-input-$1"
}

# Runs NAME as a background process of DIR, logging to DIR/NAME.log; prints its PID.
spawn() {
    local name=$1
    shift
    # A plain command: $! must be the process itself, not a subshell around it. Its output
    # goes to its log, never to our caller's pipes (a test runner waits for those to close).
    (. "$dir/env" && exec "$@") </dev/null >>"$dir/$name.log" 2>&1 &
    echo $!
}

wait_answer() {  # PID -> waits until the server answers, or fails
    local pid=$1 deadline=$((SECONDS + StartTimeoutS))
    until client pactl info >/dev/null 2>&1; do
        if ! kill -0 "$pid" 2>/dev/null; then
            tail -n 20 "$dir"/*.log >&2 || true
            die "the server exited during start; logs in $dir"
        fi
        if [ $SECONDS -ge $deadline ]; then
            tail -n 20 "$dir"/*.log >&2 || true
            die "the server did not answer within ${StartTimeoutS} s; logs in $dir"
        fi
        sleep 0.05
    done
}

# Starts the process that clients talk to, with the sources of DIR/sources.
start_server() {
    local sources sinks pid k
    sources=$(cat "$dir/sources")
    sinks=$(cat "$dir/sinks" 2>/dev/null || echo 0)
    # A server that was killed leaves its socket and FIFOs behind; a pipe source refuses to
    # load over an existing FIFO.
    rm -f "$dir/native" "$dir"/src*.fifo
    if [ "$(kind)" = pipewire ]; then
        pid=$(spawn pipewire-pulse pipewire-pulse)
        echo "$pid" >"$dir/pid"
        wait_answer "$pid"
        for ((k = 1; k <= sources; ++k)); do
            client pactl load-module module-pipe-source $(pipe_source_args "$k") >/dev/null
        done
        if [ "$sources" -ge 1 ]; then client pactl set-default-source "$(name_of "$sources")"; fi
        for ((k = 1; k <= sinks; ++k)); do
            client pactl load-module module-null-sink sink_name="$(sink_name_of "$k")" sink_properties=device.description=Null-output-$k >/dev/null
        done
        if [ "$sinks" -ge 1 ]; then client pactl set-default-sink "$(sink_name_of "$sinks")"; fi
    else
        {
            echo "load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native"
            for ((k = 1; k <= sources; ++k)); do
                echo "load-module module-pipe-source $(pipe_source_args "$k")"
            done
            if [ "$sources" -ge 1 ]; then echo "set-default-source $(name_of "$sources")"; fi
            for ((k = 1; k <= sinks; ++k)); do
                echo "load-module module-null-sink sink_name=$(sink_name_of "$k") sink_properties=device.description=Null-output-$k"
            done
            if [ "$sinks" -ge 1 ]; then echo "set-default-sink $(sink_name_of "$sinks")"; fi
        } >"$dir/server.pa"
        pid=$(spawn pulse pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 \
            --use-pid-file=no --disable-shm=yes --log-target=stderr)
        echo "$pid" >"$dir/pid"
        wait_answer "$pid"
    fi
    wait_sources "$pid" "$sources" "$sinks"
    echo "$pid"
}

# PID SOURCES SINKS -> waits until the server lists its pipe sources and sinks and the last of
# each is the default: a server answers before it has loaded them, and a client that came
# then would record from whatever stood in for them.
wait_sources() {
    local pid=$1 sources=$2 sinks=$3 deadline=$((SECONDS + StartTimeoutS)) want= want_sink=
    [ "$sources" -ge 1 ] && want=$(name_of "$sources")
    [ "$sinks" -ge 1 ] && want_sink=$(sink_name_of "$sinks")
    until [ "$(client pactl list short sources 2>/dev/null | grep -c $'\tfifo_src')" -ge "$sources" ] &&
          { [ -z "$want" ] || [ "$(client pactl get-default-source 2>/dev/null)" = "$want" ]; } &&
          { [ -z "$want_sink" ] || [ "$(client pactl get-default-sink 2>/dev/null)" = "$want_sink" ]; }; do
        kill -0 "$pid" 2>/dev/null || die "the server exited during start; logs in $dir"
        [ $SECONDS -lt $deadline ] || die "the server did not load its sources within ${StartTimeoutS} s; logs in $dir"
        sleep 0.05
    done
}

start() {
    local sources=1 sinks=0 rate=44100 owner= server=pulseaudio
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
            --sinks)
                [ $# -ge 2 ] || die "--sinks needs a number"
                sinks=$2
                shift 2
                ;;
            --rate)
                [ $# -ge 2 ] || die "--rate needs a number of samples per second"
                rate=$2
                shift 2
                ;;
            --pipewire) server=pipewire; shift ;;
            *) die "start: unknown option '$1'" ;;
        esac
    done
    case "$sources" in
        '' | *[!0-9]*) die "--sources: '$sources' is not a number" ;;
    esac
    [ "$sources" -le 9 ] || die "--sources: at most 9"
    case "$sinks" in
        '' | *[!0-9]*) die "--sinks: '$sinks' is not a number" ;;
    esac
    [ "$sinks" -le 9 ] || die "--sinks: at most 9"
    case "$rate" in
        '' | *[!0-9]*) die "--rate: '$rate' is not a number" ;;
    esac

    command -v pactl >/dev/null || die "pactl is not installed (package pulseaudio-utils)"
    if [ "$server" = pipewire ]; then
        for tool in pipewire wireplumber pipewire-pulse dbus-daemon; do
            command -v "$tool" >/dev/null || die "$tool is not installed (packages pipewire, wireplumber, pipewire-pulse, dbus)"
        done
    else
        command -v pulseaudio >/dev/null || die "pulseaudio is not installed (package pulseaudio)"
    fi

    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    [ ${#dir} -le 80 ] || die "DIR is too long for a unix socket path: $dir"
    if pid=$(live_pid "$dir/pid"); then
        die "a server is already running in $dir (PID $pid); stop it first"
    fi

    rm -rf "$dir/runtime" "$dir/home" "$dir/state"
    rm -f "$dir/native" "$dir/bus" "$dir/pid" "$dir/pids" "$dir"/*.log "$dir"/src*.fifo
    mkdir -p "$dir/runtime/pulse" "$dir/state" "$dir/home/.config" "$dir/home/.local/state"
    chmod 0700 "$dir/runtime" "$dir/runtime/pulse"
    echo "$server" >"$dir/kind"
    echo "$sources" >"$dir/sources"
    echo "$sinks" >"$dir/sinks"
    echo "$rate" >"$dir/rate"
    environment >"$dir/env"

    if [ "$server" = pipewire ]; then
        local bus pw
        bus=$(spawn dbus dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus")
        echo "$bus" >>"$dir/pids"
        local deadline=$((SECONDS + StartTimeoutS))
        until [ -S "$dir/bus" ]; do
            [ $SECONDS -lt $deadline ] || die "the D-Bus session bus did not start; log: $dir/dbus.log"
            sleep 0.05
        done
        pw=$(spawn pipewire pipewire)
        echo "$pw" >>"$dir/pids"
        deadline=$((SECONDS + StartTimeoutS))
        until [ -S "$dir/runtime/pipewire-0" ]; do
            kill -0 "$pw" 2>/dev/null || die "pipewire exited during start; log: $dir/pipewire.log"
            [ $SECONDS -lt $deadline ] || die "pipewire did not start; log: $dir/pipewire.log"
            sleep 0.05
        done
        spawn wireplumber wireplumber >>"$dir/pids"
    fi
    local pid
    pid=$(start_server)

    # A test killed by its time limit never calls stop: the servers then follow their owner.
    if [ -n "$owner" ]; then
        (
            while kill -0 "$owner" 2>/dev/null && [ -f "$dir/kind" ]; do sleep 1; done
            "$0" stop "$dir" >/dev/null 2>&1
        ) </dev/null >/dev/null 2>&1 &
    fi
    echo "sound-server.sh: $server, PID $pid, $sources source(s), $sinks sink(s)"
}

stop_pid() {  # PID -> signals it and waits until it is gone
    local pid=$1
    kill -TERM "$pid" 2>/dev/null || true
    kill -CONT "$pid" 2>/dev/null || true  # a stopped process must see its TERM
    local deadline=$((SECONDS + StopTimeoutS))
    while kill -0 "$pid" 2>/dev/null; do
        if [ $SECONDS -ge $deadline ]; then
            echo "sound-server.sh: PID $pid ignored SIGTERM, killing it" >&2
            kill -KILL "$pid" 2>/dev/null || true
            deadline=$((SECONDS + StopTimeoutS))
        fi
        sleep 0.05
    done
}

stop() {
    local pid stopped=
    if pid=$(live_pid "$dir/pid"); then
        stop_pid "$pid"
        stopped="$stopped $pid"
    fi
    if [ -f "$dir/pids" ]; then
        # Last started first: wireplumber, pipewire, the bus.
        for pid in $(tac "$dir/pids"); do
            echo "$pid" >"$dir/one.pid"
            if pid=$(live_pid "$dir/one.pid"); then
                stop_pid "$pid"
                stopped="$stopped $pid"
            fi
        done
        rm -f "$dir/one.pid"
    fi
    rm -f "$dir/pid" "$dir/pids" "$dir/kind"
    if [ -n "$stopped" ]; then echo "sound-server.sh: stopped PID$stopped"; else echo "sound-server.sh: no server running in $dir"; fi
}

signal() {
    local sig=${1:-KILL} pid
    pid=$(live_pid "$dir/pid") || die "no server running in $dir"
    kill -"$sig" "$pid" || die "cannot send $sig to PID $pid"
    case "$sig" in
        KILL | 9 | TERM | 15)
            local deadline=$((SECONDS + StopTimeoutS))
            while kill -0 "$pid" 2>/dev/null; do
                [ $SECONDS -lt $deadline ] || die "PID $pid outlived SIG$sig"
                sleep 0.02
            done
            ;;
    esac
    echo "sound-server.sh: sent $sig to PID $pid"
}

restart() {
    [ -f "$dir/kind" ] || die "no server was started in $dir"
    if pid=$(live_pid "$dir/pid"); then die "the server still runs (PID $pid)"; fi
    local pid
    pid=$(start_server)
    echo "sound-server.sh: restarted, PID $pid"
}

add_source() {
    live_pid "$dir/pid" >/dev/null || die "no server running in $dir"
    local count n
    count=$(cat "$dir/sources")
    n=${1:-$((count + 1))}
    case "$n" in
        '' | *[!0-9]* | 0) die "add-source: '$n' is not a source number" ;;
    esac
    client pactl load-module module-pipe-source $(pipe_source_args "$n") >/dev/null || die "cannot load a pipe source"
    [ "$n" -le "$count" ] || echo "$n" >"$dir/sources"
    if [ "${2:-}" = --not-default ]; then
        echo "sound-server.sh: source $(name_of "$n") through $(fifo_of "$n")"
        return
    fi
    client pactl set-default-source "$(name_of "$n")" || die "cannot make $(name_of "$n") the default"
    echo "sound-server.sh: source $(name_of "$n") through $(fifo_of "$n"), now the default"
}

add_sink() {
    live_pid "$dir/pid" >/dev/null || die "no server running in $dir"
    local count n
    count=$(cat "$dir/sinks")
    n=${1:-$((count + 1))}
    case "$n" in
        '' | *[!0-9]* | 0) die "add-sink: '$n' is not a sink number" ;;
    esac
    client pactl load-module module-null-sink sink_name="$(sink_name_of "$n")" sink_properties=device.description=Null-output-$n >/dev/null || die "cannot load a null sink"
    client pactl set-default-sink "$(sink_name_of "$n")" || die "cannot make $(sink_name_of "$n") the default"
    [ "$n" -le "$count" ] || echo "$n" >"$dir/sinks"
    echo "sound-server.sh: sink $(sink_name_of "$n"), now the default"
}

# Unloads the module that made device N (a pipe source, or a null sink): what unplugging
# looks like to clients.
remove_device() {  # KIND NUMBER -> KIND is source or sink
    live_pid "$dir/pid" >/dev/null || die "no server running in $dir"
    local kind=$1 name module argument
    case "${2:-}" in
        '' | *[!0-9]* | 0) die "remove-$kind: '${2:-}' is not a $kind number" ;;
    esac
    if [ "$kind" = source ]; then
        name=$(name_of "$2")
        module=module-pipe-source
    else
        name=$(sink_name_of "$2")
        module=module-null-sink
    fi
    argument="${kind}_name=$name "
    module=$(client pactl list short modules |
        awk -v module="$module" -v arg="$argument" '$2 == module && index($0 " ", arg) { print $1; exit }')
    [ -n "$module" ] || die "no $kind $name is loaded"
    client pactl unload-module "$module" || die "cannot unload $name"
    echo "sound-server.sh: $kind $name removed"
}

wait_recording() {
    local timeout=${1:-10}
    case "$timeout" in
        '' | *[!0-9]*) die "wait-recording: '$timeout' is not a whole number of seconds" ;;
    esac
    live_pid "$dir/pid" >/dev/null || die "no server running in $dir"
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
    kill) [ $# -le 1 ] || usage; signal "$@" ;;
    restart) [ $# -eq 0 ] || usage; restart ;;
    add-source) [ $# -le 2 ] || usage; add_source "$@" ;;
    remove-source) [ $# -eq 1 ] || usage; remove_device source "$@" ;;
    add-sink) [ $# -le 1 ] || usage; add_sink "$@" ;;
    remove-sink) [ $# -eq 1 ] || usage; remove_device sink "$@" ;;
    wait-recording) [ $# -le 1 ] || usage; wait_recording "$@" ;;
    *) usage ;;
esac
