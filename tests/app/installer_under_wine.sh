#!/bin/bash
# The Windows installer under wine, as a user's silent install would run it: it installs the
# program with everything it needs, two Start-menu entries, its list of installed files and an
# uninstaller; the installed program starts on its own DLLs and shows its disclaimer; while it
# runs (holding its mark, labelled so that a copy of any integrity level can hold it too) the
# installer and the uninstaller refuse with status 2 and change nothing, silent or, for the
# installer, at its message, which says whose copy runs; once it has ended, the uninstaller
# removes all of it. Then, installed for the user alone through its pages, "Run Tessaril" on
# the finish page starts the program.
#
#   installer_under_wine.sh WINE_RUN BUILD_DIR MARK_PROBE
#
# BUILD_DIR is the Windows build folder, in which scripts/build-windows.sh made the installer;
# MARK_PROBE tells whether a running Tessaril holds its mark (running_mark_probe.cpp).
set -u
. "$(dirname "$0")/wine_installer_fixture.sh" "$1" "$2"
probe=$3
readonly StatusRunning=2

# --- a silent install for everybody on the machine ----------------------------------------
started=$EPOCHREALTIME
"$wine_run" "$setup" /S /AllUsers >"$work/setup.log" 2>&1 || fail "the installer ended with status $?"
echo "installed in $(seconds_since "$started") s"
check_installation "after the install"
for file in tessaril.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll libstdc++-6.dll \
            libwinpthread-1.dll; do
    [ -f "$installed/$file" ] || fail "not installed: $file"
done

# --- the installed program starts on what was installed, and shows its disclaimer ----------
mark_held() { "$wine_run" "$probe" >"$work/probe.log" 2>&1; }
mark_free() { "$wine_run" "$probe" >"$work/probe.log" 2>&1; [ $? = 1 ]; }
# Run as a user runs it, the installer says in a box offering Retry that Tessaril runs; Cancel
# ends it with StatusRunning. Prints the box's text, as wine's trace of message boxes gives it,
# and fails (status 1) if anything went wrong: it runs in a subshell, whose count of failures
# the caller adds to its own.
installer_message() {  # WHEN
    local when=$1 installer message status=0 failed=$failures
    TESSARIL_WINEDEBUG=-all,+msgbox "$wine_run" "$setup" >"$work/message.log" 2>&1 &
    installer=$!
    message_shown() { xdotool search --name '^Tessaril .* Setup$' >/dev/null 2>&1; }
    wait_until "$when: the installer's message that Tessaril runs" message_shown || {
        kill "$installer" 2>/dev/null
        echo "    the installer said: $(grep -a 'MSGBOX' "$work/message.log")" >&2
        return 1; }
    message=$(xdotool search --name '^Tessaril .* Setup$' | head -n 1)
    press "$message" Escape
    installer_ended() { ! kill -0 "$installer" 2>/dev/null; }
    wait_until "$when: the installer to end on Cancel" installer_ended || { kill "$installer"; return 1; }
    wait "$installer" || status=$?
    [ "$status" = "$StatusRunning" ] ||
        fail "$when: the installer cancelled at its message ended with status $status, not $StatusRunning"
    sed -n 's/.*MSGBOX_OnInit L"\(.*\)"\r*$/\1/p' "$work/message.log" | head -n 1
    [ "$failures" = "$failed" ]
}
readonly OwnCopy='Close every Tessaril window' OtherUsersCopy='running for another user of this computer'
expect_message() {  # WHEN WANTED UNWANTED
    local text
    text=$(installer_message "$1") || { failures=$((failures + 1)); return; }
    [[ "$text" == *"$2"* && "$text" != *"$3"* ]] || fail "$1: the installer's message says '$text'"
}
mark_free || fail "the mark is there before the program runs: $(cat "$work/probe.log")"
TESSARIL_WINE_BARE=1 "$wine_run" "$installed_windows\\tessaril.exe" >"$work/app.log" 2>&1 &
app=$!
box_shown() { xdotool search --name '^Warning$' >/dev/null 2>&1; }
if wait_until "the installed program's disclaimer" box_shown; then
    # --- while it runs and holds its mark, installing and uninstalling refuse --------------
    if wait_until "the running program's mark" mark_held; then
        # Low: a copy that is not elevated can hold a mark an elevated copy made, and the other
        # way round; without the label, an elevated copy's mark is closed to every other.
        labels=$("$wine_run" "$probe" label 2>/dev/null | tr -d '\r')
        [ "$labels" = "session: low, global: low" ] || fail "the running program's marks are labelled '$labels'"
        before=$(cd "$installed" && find . -type f -printf '%p %s %T@\n' | sort)
        # Each is given WaitS: an installer that goes ahead waits on a file error's box.
        status=0
        timeout $WaitS "$wine_run" "$setup" /S /AllUsers >>"$work/setup.log" 2>&1 || status=$?
        [ "$status" = "$StatusRunning" ] ||
            fail "installing over the running program ended with status $status, not $StatusRunning"
        # In place (_?=FOLDER), the uninstaller runs itself and its status is its own. NSIS
        # takes FOLDER unquoted to the end of the line, and wine quotes an argument with a
        # space: the folder goes by its short name.
        folder=$("$wine_run" winepath -s "$installed_windows" | tr -d '\r')
        status=0
        timeout $WaitS "$wine_run" "$installed_windows\\uninstall.exe" /S /AllUsers "_?=$folder" >>"$work/uninstall.log" 2>&1 ||
            status=$?
        [ "$status" = "$StatusRunning" ] ||
            fail "uninstalling the running program ended with status $status, not $StatusRunning"
        # Run by a user, the installer says so in a box offering Retry; Cancel ends it.
        expect_message "the program running in this session" "$OwnCopy" "$OtherUsersCopy"
        after=$(cd "$installed" && find . -type f -printf '%p %s %T@\n' | sort)
        [ "$before" = "$after" ] || fail "a refused install or uninstall changed the program's folder:"$'\n'"$(diff <(echo "$before") <(echo "$after"))"
        check_installation "after the refusals"
    fi
    press "$(xdotool search --name '^Warning$' | head -n 1)" Escape
    ended() { ! kill -0 "$app" 2>/dev/null; }
    if wait_until "the installed program to end after Escape" ended; then
        status=0
        wait "$app" || status=$?
        app=
        [ "$status" = 0 ] || fail "the installed program ended with status $status"
        wait_until "the mark to go with the program" mark_free
    fi
fi

# --- any copy, whatever it holds: one mark alone, a mark closed to us (another user's), or no
# mark at all (a copy of 0.1.0, which held none, running as the installed tessaril.exe) --------
real_program=$work/tessaril.exe.real
for holder in global local denied nothing; do
    program=$probe
    if [ "$holder" = nothing ]; then
        cp "$installed/tessaril.exe" "$real_program"
        cp "$probe" "$installed/tessaril.exe"
        program="$installed_windows\\tessaril.exe"
    fi
    rm -f "$work/hold.fifo"
    mkfifo "$work/hold.fifo"
    "$wine_run" "$program" hold "$holder" <"$work/hold.fifo" >"$work/hold.log" 2>&1 &
    holder_pid=$!
    exec 5>"$work/hold.fifo"  # the holder holds until this closes
    holding() { grep -q '^holding' "$work/hold.log"; }
    if wait_until "a holder of '$holder'" holding; then
        before=$(cd "$installed" && find . -type f -printf '%p %s %T@\n' | sort)
        status=0
        timeout $WaitS "$wine_run" "$setup" /S /AllUsers >>"$work/setup.log" 2>&1 || status=$?
        [ "$status" = "$StatusRunning" ] ||
            fail "installing while a copy holds '$holder' ended with status $status, not $StatusRunning"
        after=$(cd "$installed" && find . -type f -printf '%p %s %T@\n' | sort)
        [ "$before" = "$after" ] || fail "a refused install changed the program's folder while a copy held '$holder'"
        # A copy that holds only the global mark, open to us or not, runs in another session.
        case $holder in
            global | denied) expect_message "a copy holding '$holder'" "$OtherUsersCopy" "$OwnCopy" ;;
            local) expect_message "a copy holding '$holder'" "$OwnCopy" "$OtherUsersCopy" ;;
        esac
    fi
    exec 5>&-
    wait "$holder_pid" 2>/dev/null
    [ "$holder" = nothing ] && cp "$real_program" "$installed/tessaril.exe"
done
check_installation "after the copies that hold marks"

# --- the uninstaller removes everything --------------------------------------------------
started=$EPOCHREALTIME
"$wine_run" "$installed/uninstall.exe" /S /AllUsers >>"$work/uninstall.log" 2>&1 || fail "the uninstaller ended with status $?"
check_uninstalled "uninstalling"
echo "uninstalled in $(seconds_since "$started") s"

# --- for the user alone, through the installer's pages, and "Run Tessaril" ----------------
# Return takes each page's default: the licence, "Only for me" (the mode asked for), the
# folder, and on the finish page "Finish" with "Run Tessaril" ticked, which starts the
# program through the desktop's shell, never from the installer, whose rights it would have.
user_installed="$prefix/drive_c/users/$(id -un)/AppData/Local/Programs/Tessaril"
TESSARIL_WINEDEBUG=fixme-all,+msgbox "$wine_run" "$setup" /CurrentUser >"$work/pages.log" 2>&1 &
installer=$!
setup_shown() { xdotool search --name '^Tessaril .* Setup' >/dev/null 2>&1; }
if wait_until "the installer's first page" setup_shown; then
    pages=$(xdotool search --name '^Tessaril .* Setup' | head -n 1)
    finished() { ! kill -0 "$installer" 2>/dev/null; }
    next_page() { press "$pages" Return; sleep 0.5; finished; }
    if wait_until "the installer to go through its pages on Return" next_page; then
        wait "$installer" || fail "the installer for the user alone ended with status $?$(
            sed -n 's/.*MSGBOX_OnInit L"\(.*\)"\r*$/, after the message "\1"/p' "$work/pages.log" | head -n 1)"
    else
        kill "$installer"
    fi
    [ -f "$user_installed/tessaril.exe" ] || fail "nothing installed for the user alone in $user_installed"
    if wait_until "the program started by \"Run Tessaril\"" box_shown; then
        press "$(xdotool search --name '^Warning$' | head -n 1)" Escape
        wait_until "the program started by \"Run Tessaril\" to end" mark_free
    fi
    "$wine_run" "$user_installed/uninstall.exe" /S /CurrentUser >>"$work/uninstall.log" 2>&1 ||
        fail "the uninstaller for the user alone ended with status $?"
    wait_until "the program installed for the user alone to go" gone "$user_installed"
else
    kill "$installer" 2>/dev/null
    echo "    windows on the screen: $(xdotool search --name . getwindowname %@ 2>/dev/null | tr '\n' '|')"
    echo "    the installer said: $(grep -a 'err:\|MSGBOX' "$work/pages.log")"
fi

[ "$failures" -eq 0 ] && echo "PASS installer"
exit $((failures > 0))
