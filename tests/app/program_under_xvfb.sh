#!/bin/bash
# The real program as a process on a virtual X screen, driven as a user drives it: answer
# the disclaimer, watch the record stream appear on the sound server, read a band log
# through the clipboard (also after the window was unmapped while blocks came), end the
# program.
#
#   program_under_xvfb.sh TESSARIL MAKE_SOUND PULSE_SERVER_SH SERVER_DIR
#
# SERVER_DIR is a running server from sound-server.sh (the test fixture's); the case of a
# server that dies starts a server of its own. Everything started here is stopped on exit.
set -u

tessaril=$1
make_sound=$2
pulse_server=$3
server=$4

readonly WaitS=20        # generous: a loaded two-core machine
readonly Memo1X=30       # a point inside Memo1, relative to the window (ui/FormLayout.h)
readonly Memo1Y=390
readonly ClipboardMarker="(nothing copied yet)"

work=$(mktemp -d /tmp/tessaril-xvfb-XXXXXX)
failures=0
app=
feeder=
xvfb=

cleanup() {
    [ -n "$feeder" ] && kill "$feeder" 2>/dev/null
    [ -n "$app" ] && kill -KILL "$app" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    "$pulse_server" stop "$work/pulse" >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/app.log" ] && sed 's/^/  program: /' "$work/app.log" >&2
    failures=$((failures + 1))
}

record_streams() {  # DIR -> number of record streams on that server
    (. "$1/env" && pactl list short source-outputs 2>/dev/null | wc -l)
}

# Starts the program with the sound server environment of DIR (or with the files of DIR
# if there is no server behind them), with the program's options after DIR.
launch() {
    local dir=$1
    shift
    (. "$dir/env" && exec "$tessaril" -platform xcb "$@") >"$work/app.log" 2>&1 &
    app=$!
}

# Waits up to S seconds for the program to end; prints its exit status.
wait_exit() {
    local deadline=$((SECONDS + $1))
    while kill -0 "$app" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
    local status=0
    wait "$app" || status=$?
    app=
    echo "$status"
}

stop_app() {
    kill -TERM "$app" 2>/dev/null
    wait_exit "$WaitS" >/dev/null || { fail "the program did not end on SIGTERM"; kill -KILL "$app"; app=; }
}

find_window() {  # NAME -> window id
    # Polled rather than `search --sync`: a window that appears while xdotool walks the tree
    # can make it give up at once (BadWindow), which on a slow run read as "no window".
    local deadline=$((SECONDS + WaitS)) id
    while [ $SECONDS -lt $deadline ]; do
        id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
}

# The program's windows on the screen now, one id a line.
program_windows() {
    xdotool search --onlyvisible --pid "$app" 2>/dev/null | sort
}

# Waits for a window of the program that was not on the screen before (a menu just opened:
# it takes keys only once it is there); BEFORE is program_windows from before.
wait_new_window() {  # BEFORE
    local deadline=$((SECONDS + WaitS))
    until [ -n "$(comm -13 <(echo "$1") <(program_windows))" ]; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}

answer_disclaimer() {  # KEY
    local box
    box=$(find_window Warning) || true
    [ -n "$box" ] || { fail "no disclaimer appeared"; return 1; }
    # A box that has just been mapped may not take keys yet: press again until it is gone.
    local deadline=$((SECONDS + WaitS))
    while xdotool search --name '^Warning$' >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || { fail "the disclaimer did not take $1"; return 1; }
        xdotool windowfocus --sync "$box" 2>/dev/null || true
        xdotool key "$1" 2>/dev/null || true
        sleep 1
    done
}

# Gives WINDOW the keyboard. A window still being mapped refuses the focus, and keys sent
# then would reach the window behind it: a dialog is typed into only once it holds the focus.
focus_window() {  # WINDOW
    local deadline=$((SECONDS + WaitS))
    until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; do
        [ $SECONDS -lt $deadline ] || return 1
        xdotool windowfocus --sync "$1" 2>/dev/null || sleep 0.05
    done
}

# Starts the program on the sound server of DIR, answers its disclaimer with OK and waits
# for its window, whose id it leaves in `window`; a failure is reported for CASE.
open_window() {  # DIR CASE [OPTION...]
    launch "$1" "${@:3}"
    answer_disclaimer Return || return 1
    window=$(find_window Tessaril)
    [ -n "$window" ] || { fail "$2: no Tessaril window"; return 1; }
}

# The lines of Memo1 as a user reads them: click into it, select all, copy. The program
# has to answer the clipboard request, so this also shows its event loop is running.
memo1_lines() {  # WINDOW
    local x y
    eval "$(xdotool getwindowgeometry --shell "$1")"
    x=$((X + Memo1X))
    y=$((Y + Memo1Y))
    # A marker first: the copy has landed when the clipboard holds something else.
    printf '%s' "$ClipboardMarker" | xclip -selection clipboard -i
    xdotool mousemove "$x" "$y" click 1 key ctrl+a key ctrl+c
    local deadline=$((SECONDS + WaitS))
    until timeout 5 xclip -o -selection clipboard >"$work/clipboard" 2>/dev/null &&
          [ "$(cat "$work/clipboard")" != "$ClipboardMarker" ]; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
    cat "$work/clipboard"
}

# --- a virtual screen on a free display -------------------------------------------------
exec 3>"$work/display"
# -noreset: the cases start one program after another, and a server that resets as the
# last client leaves refuses the next one for a moment.
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
deadline=$((SECONDS + WaitS))
until [ -s "$work/display" ]; do
    kill -0 "$xvfb" 2>/dev/null && [ $SECONDS -lt $deadline ] || { cat "$work/xvfb.log" >&2; echo "FAIL: Xvfb did not start" >&2; exit 1; }
    sleep 0.05
done
export DISPLAY=":$(head -n 1 "$work/display")"

default_fifo=$(ls "$server"/src*.fifo | sort -V | tail -n 1)

# --- OK: the window comes up, the input records, blocks reach the logs ------------------
case_ok() {
    local window
    open_window "$server" OK || return
    "$pulse_server" wait-recording "$server" "$WaitS" || { fail "OK: no record stream"; return; }
    timeout "$WaitS" "$make_sound" --constant 255 --blocks 10 >"$default_fifo" || { fail "OK: the program stopped taking sound"; return; }
    local deadline=$((SECONDS + WaitS)) text=
    until [ "$(printf '%s\n' "$text" | grep -c '^1$')" -ge 10 ]; do
        [ $SECONDS -lt $deadline ] || { fail "OK: Memo1 shows '$text', expected ten lines of 1"; break; }
        text=$(memo1_lines "$window")
    done
    printf '%s\n' "$text" | grep -qv '^1$' && fail "OK: Memo1 has lines other than 1: $text"
    echo "Memo1 after ten blocks of 255: $(printf '%s\n' "$text" | sort | uniq -c | xargs)"
    stop_app
}

# --- unmapped while blocks arrive (as when minimised): mapped again, every line is there --
case_unmapped() {
    local window
    open_window "$server" unmapped || return
    "$pulse_server" wait-recording "$server" "$WaitS" || { fail "unmapped: no record stream"; return; }
    xdotool windowunmap --sync "$window" || { fail "unmapped: the window could not be unmapped"; return; }
    timeout "$WaitS" "$make_sound" --constant 255 --blocks 20 --pace >"$default_fifo" ||
        { fail "unmapped: the program stopped taking sound"; return; }
    xdotool windowmap --sync "$window" || { fail "unmapped: the window could not be mapped again"; return; }
    local deadline=$((SECONDS + WaitS)) text=
    until [ "$(printf '%s\n' "$text" | grep -c '^1$')" -ge 20 ]; do
        [ $SECONDS -lt $deadline ] || { fail "unmapped: Memo1 shows '$text', expected twenty lines of 1"; break; }
        text=$(memo1_lines "$window")
    done
    [ "$(printf '%s\n' "$text" | wc -l)" = 20 ] || fail "unmapped: Memo1 has other lines than the twenty of 1: $text"
    echo "Memo1 after twenty blocks of 255 while unmapped: $(printf '%s\n' "$text" | sort | uniq -c | xargs)"
    stop_app
}

# --- Cancel (Escape): the program ends at once and never opens the input ----------------
case_escape() {
    launch "$server"
    answer_disclaimer Escape || return
    local deadline=$((SECONDS + 10))
    while kill -0 "$app" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
        [ "$(record_streams "$server")" = 0 ] || fail "Escape: a record stream was opened"
    done
    local status
    status=$(wait_exit 1) || { fail "Escape: the program did not end"; stop_app; return; }
    [ "$status" = 0 ] || fail "Escape: exit status $status"
}

# --- no sound server at all: the window still comes up and runs -------------------------
case_no_server() {
    mkdir -p "$work/none/runtime" "$work/none/home"
    chmod 0700 "$work/none/runtime"
    cat >"$work/none/env" <<EOF
export PULSE_SERVER='unix:$work/none/native'
export XDG_RUNTIME_DIR='$work/none/runtime'
export PULSE_COOKIE='$work/none/cookie'
export HOME='$work/none/home'
EOF
    local window
    open_window "$work/none" "no server" || return
    local until=$((SECONDS + 2))
    while [ $SECONDS -lt $until ]; do
        kill -0 "$app" 2>/dev/null || { fail "no server: the program ended"; return; }
        sleep 0.1
    done
    [ "$(xdotool getwindowname "$window")" = Tessaril ] || fail "no server: the window is gone"
    stop_app

    # What needs the server's list ends with status 1 and a line that says why.
    local status=0
    (. "$work/none/env" && exec timeout "$WaitS" "$tessaril" --list-sources) >"$work/none/out" 2>&1 || status=$?
    [ "$status" = 1 ] && grep -qxF "tessaril: the sound server does not answer: no sources can be listed" "$work/none/out" ||
        fail "no server: --list-sources gave status $status: $(cat "$work/none/out")"
    status=0
    (. "$work/none/env" && exec timeout "$WaitS" "$tessaril" -platform xcb --source fifo_src) >"$work/none/out" 2>&1 || status=$?
    [ "$status" = 1 ] &&
        grep -qxF "tessaril: the sound server does not answer: --source fifo_src cannot be looked up" "$work/none/out" ||
        fail "no server: --source gave status $status: $(cat "$work/none/out")"
}

# --- the server dies while recording and comes back: the logs stop, then go on ----------
case_server_restarts() {
    "$pulse_server" start "$work/pulse" --owner $$ >/dev/null || { fail "server restarts: could not start a server"; return; }
    local window
    open_window "$work/pulse" "server restarts" || return
    "$pulse_server" wait-recording "$work/pulse" "$WaitS" || { fail "server restarts: no record stream"; return; }
    "$make_sound" --varying --pace --forever >"$work/pulse/src.fifo" &
    feeder=$!
    local deadline=$((SECONDS + WaitS))
    until [ "$(memo1_lines "$window" | wc -l)" -ge 3 ]; do
        [ $SECONDS -lt $deadline ] || { fail "server restarts: no blocks before the kill"; return; }
        sleep 0.2
    done

    "$pulse_server" kill "$work/pulse" KILL >/dev/null
    kill "$feeder" 2>/dev/null
    wait "$feeder" 2>/dev/null
    feeder=
    local before after
    sleep 0.5
    before=$(memo1_lines "$window" | wc -l) || fail "server restarts: the program does not answer"
    sleep 1
    after=$(memo1_lines "$window" | wc -l) || fail "server restarts: the program does not answer"
    [ "$before" = "$after" ] || fail "server restarts: Memo1 grew from $before to $after lines with no server"
    echo "Memo1 after the server went: $before lines, a second later $after"
    [ "$(xdotool getwindowname "$window")" = Tessaril ] || fail "server restarts: the window is gone"
    kill -0 "$app" 2>/dev/null || { fail "server restarts: the program ended"; return; }

    local restarted=$SECONDS
    "$pulse_server" restart "$work/pulse" >/dev/null || { fail "server restarts: could not restart the server"; return; }
    "$pulse_server" wait-recording "$work/pulse" "$WaitS" || { fail "server restarts: no record stream after the restart"; return; }
    echo "recording again within $((SECONDS - restarted)) s of the restart"
    timeout "$WaitS" "$make_sound" --constant 255 --blocks 5 >"$work/pulse/src.fifo" || { fail "server restarts: the program stopped taking sound"; return; }
    deadline=$((SECONDS + WaitS))
    until [ "$(memo1_lines "$window" | wc -l)" -ge $((after + 5)) ]; do
        [ $SECONDS -lt $deadline ] || { fail "server restarts: Memo1 did not grow after the restart"; break; }
        sleep 0.2
    done
    stop_app
    "$pulse_server" stop "$work/pulse" >/dev/null
}

# --- a second copy while the first records from a source that sends nothing -------------
case_second_copy() {
    local window first
    open_window "$server" "second copy" || return
    "$pulse_server" wait-recording "$server" "$WaitS" || { fail "second copy: the first does not record"; return; }
    first=$app
    (. "$server/env" && exec "$tessaril" -platform xcb) >"$work/app2.log" 2>&1 &
    app=$!
    answer_disclaimer Return || { kill -KILL "$first" 2>/dev/null; return; }
    local answered
    answered=$(date +%s%N)
    local deadline=$((SECONDS + 5)) second=
    while [ -z "$second" ] && [ $SECONDS -le $deadline ]; do
        second=$(xdotool search --onlyvisible --name '^Tessaril$' 2>/dev/null | grep -vx "$window" | head -n 1)
        [ -n "$second" ] || sleep 0.05
    done
    if [ -n "$second" ]; then
        echo "second copy: its window $((($(date +%s%N) - answered) / 1000000)) ms after its disclaimer closed"
    else
        fail "second copy: no window within 5 s"
    fi
    stop_app
    app=$first
    stop_app
}

# --- what the computer plays: --playback records the default sink's monitor ---------------
case_playback() {
    "$pulse_server" start "$work/pulse" --sinks 1 --owner $$ >/dev/null || { fail "playback: could not start a server"; return; }
    local window
    open_window "$work/pulse" playback --playback || return
    local deadline=$((SECONDS + WaitS))
    until (. "$work/pulse/env" && pactl list source-outputs 2>/dev/null) | grep -q 'media.name = "Band levels of what.s playing"'; do
        [ $SECONDS -lt $deadline ] || { fail "playback: no record stream named after what is played"; return; }
        sleep 0.1
    done
    (. "$work/pulse/env" && pactl list short source-outputs | awk '{print $2}') >"$work/recorded"
    (. "$work/pulse/env" && pactl list short sources | awk '$2 == "out.monitor" {print $1}') >"$work/monitor"
    cmp -s "$work/recorded" "$work/monitor" || fail "playback: the stream does not record out.monitor"
    # Nothing plays yet: the logs grow with silence.
    deadline=$((SECONDS + WaitS))
    until [ "$(memo1_lines "$window" | grep -c '^0$')" -ge 5 ]; do
        [ $SECONDS -lt $deadline ] || { fail "playback: no silence logged while nothing plays"; return; }
        sleep 0.2
    done
    "$make_sound" --tone 64 --amplitude 100 --seconds 20 |
        (. "$work/pulse/env" && exec paplay --raw --format=u8 --rate=44100 --channels=1 -d out) &
    feeder=$!
    deadline=$((SECONDS + WaitS))
    until memo1_lines "$window" | grep -qvx '[0-2]'; do
        [ $SECONDS -lt $deadline ] || { fail "playback: the 64 Hz tone played into the sink is not in Memo1"; break; }
        sleep 0.2
    done
    echo "Memo1 with a 64 Hz tone playing: $(memo1_lines "$window" | tail -n 3 | xargs)"
    kill "$feeder" 2>/dev/null
    wait "$feeder" 2>/dev/null
    feeder=
    stop_app
    "$pulse_server" stop "$work/pulse" >/dev/null
}

# --- Ctrl+S: the twenty logs saved as one table, its 64 Hz column what Memo1 shows ---------
dialog_state() {  # WINDOW -> "still up" while it is mapped
    xdotool search --onlyvisible --name '^Save levels$' 2>/dev/null | grep -qx "$1" && echo "still up" || echo "closed"
}

case_save() {
    local window
    open_window "$server" save || return
    "$pulse_server" wait-recording "$server" "$WaitS" || { fail "save: no record stream"; stop_app; return; }
    timeout "$WaitS" "$make_sound" --noise 5 --blocks 12 >"$default_fifo" || { fail "save: the program stopped taking sound"; stop_app; return; }
    local deadline=$((SECONDS + WaitS)) text=
    until [ "$(printf '%s\n' "$text" | grep -c .)" -ge 12 ]; do
        [ $SECONDS -lt $deadline ] || { fail "save: Memo1 shows '$text', expected twelve lines"; stop_app; return; }
        text=$(memo1_lines "$window")
    done
    focus_window "$window" || { fail "save: the window never took the focus"; stop_app; return; }
    xdotool key ctrl+s
    local dialog
    dialog=$(find_window 'Save levels') || { fail "save: Ctrl+S opened no dialog"; stop_app; return; }
    # The name field has the focus, with the proposed name selected: a whole path replaces it.
    focus_window "$dialog" || { fail "save: the dialog never took the focus"; stop_app; return; }
    xdotool key ctrl+a type --delay 5 "$work/levels.csv"
    xdotool key Return
    # A loaded two-core run once wrote no file here. If the dialog is still up a while after
    # Return (it unmaps once it accepts), Return is pressed again in it; a failure says where
    # the dialog and the focus were.
    deadline=$((SECONDS + WaitS))
    local again=$((SECONDS + WaitS / 4))
    until [ -s "$work/levels.csv" ]; do
        if [ $SECONDS -ge $deadline ]; then
            fail "save: no file written; the dialog is $(dialog_state "$dialog"), the focus on" \
                 "'$(xdotool getwindowfocus getwindowname 2>/dev/null)'"
            stop_app
            return
        fi
        if [ $SECONDS -ge $again ] && [ "$(dialog_state "$dialog")" = "still up" ]; then
            echo "save: the dialog is still up after Return: pressed again"
            focus_window "$dialog" && xdotool key Return
            again=$deadline
        fi
        sleep 0.1
    done
    head -n 1 "$work/levels.csv" | grep -q '^block,time_s,64Hz,' || fail "save: the header is $(head -n 1 "$work/levels.csv")"
    [ "$(tail -n +2 "$work/levels.csv" | cut -d, -f3)" = "$text" ] ||
        fail "save: the table's 64Hz column is not Memo1:"$'\n'"$(diff <(tail -n +2 "$work/levels.csv" | cut -d, -f3) <(echo "$text"))"
    echo "saved $(($(wc -l <"$work/levels.csv") - 1)) rows, the 64Hz column equal to Memo1"
    stop_app
}

# --- choosing what to record: listed, picked from the menu and kept, --source for one run ---
recorded_source() {  # DIR -> the name of the source the program's record stream takes from
    (. "$1/env" && {
        index=$(pactl list short source-outputs 2>/dev/null | awk 'NR == 1 {print $2}')
        [ -n "$index" ] && pactl list short sources | awk -v i="$index" '$1 == i {print $2}'
    })
}

wait_recorded_source() {  # DIR CASE NAME
    local deadline=$((SECONDS + WaitS)) now=
    until now=$(recorded_source "$1") && [ "$now" = "$3" ]; do
        [ $SECONDS -lt $deadline ] || { fail "$2: records '$now', expected $3"; return 1; }
        sleep 0.1
    done
}

# Opens the window's context menu from the keyboard and picks its Nth entry.
pick_entry() {  # CASE N
    local before keys=()
    xdotool windowfocus --sync "$window" 2>/dev/null
    before=$(program_windows)
    xdotool key shift+F10
    wait_new_window "$before" || { fail "$1: Shift+F10 opened no menu"; return 1; }
    for _ in $(seq "$2"); do keys+=(Down); done
    xdotool key "${keys[@]}" Return
}

recording_named() {  # DIR NAME -> whether the mixers list the program's recording by NAME
    (. "$1/env" && pactl list source-outputs) | grep -qF "media.name = \"$2\""
}

case_chosen() {
    local dir=$work/pulse status=0
    "$pulse_server" start "$dir" --sources 2 --sinks 1 --owner $$ >/dev/null || { fail "chosen: could not start a server"; return; }
    export XDG_CONFIG_HOME=$work/config  # where the choice is kept

    (. "$dir/env" && exec "$tessaril" --list-sources) >"$work/listed" 2>"$work/list.err" || status=$?
    printf 'input\tfifo_src\tPipe-input-1\ninput\tfifo_src2\tPipe-input-2\noutput\tout\tNull-output-1\n' >"$work/expected"
    [ "$status" = 0 ] && cmp -s "$work/listed" "$work/expected" ||
        fail "chosen: --list-sources (status $status) printed: $(cat "$work/listed" "$work/list.err")"
    status=0
    (. "$dir/env" && exec "$tessaril" -platform xcb --source no-such-device) >"$work/bad" 2>&1 || status=$?
    [ "$status" = 2 ] && grep -q "unknown source 'no-such-device'" "$work/bad" ||
        fail "chosen: an unknown source gave status $status: $(cat "$work/bad")"

    # Picked from the menu by keyboard: saving the levels, peak hold, the defaults, then the
    # inputs (the group's title is passed over), so the third entry is the microphone, the
    # fourth what's playing and the fifth the first input.
    local window
    open_window "$dir" chosen || return
    wait_recorded_source "$dir" chosen fifo_src2 || { stop_app; return; }
    pick_entry chosen 5 || { stop_app; return; }
    wait_recorded_source "$dir" "chosen: picked in the menu" fifo_src || { stop_app; return; }
    recording_named "$dir" "Band levels of Pipe-input-1" ||
        fail "chosen: the mixers do not see the recording named after the input"
    stop_app

    open_window "$dir" chosen || return
    wait_recorded_source "$dir" "chosen: started again" fifo_src
    stop_app
    open_window "$dir" chosen --source fifo_src2 || return
    wait_recorded_source "$dir" "chosen: --source" fifo_src2
    stop_app
    open_window "$dir" chosen --playback || return
    wait_recorded_source "$dir" "chosen: --playback" out.monitor
    stop_app

    # What's playing is kept as any choice is, past runs that chose for themselves.
    open_window "$dir" chosen || return
    wait_recorded_source "$dir" "chosen: after runs with --source and --playback" fifo_src || { stop_app; return; }
    pick_entry "chosen: what's playing" 4 || { stop_app; return; }
    wait_recorded_source "$dir" "chosen: what's playing picked in the menu" out.monitor
    stop_app
    open_window "$dir" chosen || return
    wait_recorded_source "$dir" "chosen: what's playing, started again" out.monitor || { stop_app; return; }
    recording_named "$dir" "Band levels of what's playing" ||
        fail "chosen: started again, the recording is not the default output's"
    stop_app
    open_window "$dir" chosen --source fifo_src2 || return
    wait_recorded_source "$dir" "chosen: --source after what's playing" fifo_src2
    stop_app

    # The microphone picked goes back to the default input, whichever that is at the next start.
    open_window "$dir" chosen || return
    wait_recorded_source "$dir" "chosen: what's playing after a run with --source" out.monitor || { stop_app; return; }
    pick_entry "chosen: microphone" 3 || { stop_app; return; }
    wait_recorded_source "$dir" "chosen: the microphone picked in the menu" fifo_src2
    stop_app
    (. "$dir/env" && pactl set-default-source fifo_src) || fail "chosen: could not change the default input"
    open_window "$dir" chosen || return
    wait_recorded_source "$dir" "chosen: the microphone, started after the default input changed" fifo_src
    stop_app
    unset XDG_CONFIG_HOME
    "$pulse_server" stop "$dir" >/dev/null
}

# --- options: help, and an unknown one refused with a usage line and status 2 -----------
case_options() {
    local status=0
    "$tessaril" --help >"$work/help" 2>&1 || status=$?
    [ "$status" = 0 ] && grep -q -- '--playback' "$work/help" || fail "options: --help (status $status): $(cat "$work/help")"
    status=0
    "$tessaril" -platform xcb --no-such-option >"$work/bad" 2>&1 || status=$?
    [ "$status" = 2 ] && grep -q '^usage: tessaril' "$work/bad" || fail "options: an unknown option gave status $status: $(cat "$work/bad")"
}

cases=${TESSARIL_TEST_CASES:-case_ok case_unmapped case_escape case_no_server case_server_restarts case_second_copy case_playback case_save case_chosen case_options}
for case in $cases; do
    echo "--- $case"
    $case
done

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "all cases passed"
