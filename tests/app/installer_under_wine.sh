#!/bin/bash
# The Windows installer under wine, as a user's silent install would run it: it installs the
# program with everything it needs, two Start-menu entries, its list of installed files and an
# uninstaller; the installed program starts on its own DLLs and shows its disclaimer; while it
# runs (holding its mark) the installer and the uninstaller refuse with status 2 and change
# nothing, silent or, for the installer, at its message; once it has ended, the uninstaller
# removes all of it.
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
mark_free || fail "the mark is there before the program runs: $(cat "$work/probe.log")"
TESSARIL_WINE_BARE=1 "$wine_run" "$installed_windows\\tessaril.exe" >"$work/app.log" 2>&1 &
app=$!
box_shown() { xdotool search --name '^Warning$' >/dev/null 2>&1; }
if wait_until "the installed program's disclaimer" box_shown; then
    # --- while it runs and holds its mark, installing and uninstalling refuse --------------
    if wait_until "the running program's mark" mark_held; then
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
        "$wine_run" "$setup" >>"$work/setup.log" 2>&1 &
        installer=$!
        message_shown() { xdotool search --name '^Tessaril .* Setup$' >/dev/null 2>&1; }
        if wait_until "the installer's message that Tessaril runs" message_shown; then
            message=$(xdotool search --name '^Tessaril .* Setup$' | head -n 1)
            xdotool windowfocus "$message" 2>/dev/null
            xdotool key --window "$message" Escape
            installer_ended() { ! kill -0 "$installer" 2>/dev/null; }
            if wait_until "the installer to end on Cancel" installer_ended; then
                status=0
                wait "$installer" || status=$?
                [ "$status" = "$StatusRunning" ] ||
                    fail "the installer cancelled at its message ended with status $status, not $StatusRunning"
            fi
        fi
        after=$(cd "$installed" && find . -type f -printf '%p %s %T@\n' | sort)
        [ "$before" = "$after" ] || fail "a refused install or uninstall changed the program's folder:"$'\n'"$(diff <(echo "$before") <(echo "$after"))"
        check_installation "after the refusals"
    fi
    box=$(xdotool search --name '^Warning$' | head -n 1)
    xdotool windowfocus "$box" 2>/dev/null
    xdotool key --window "$box" Escape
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

[ "$failures" -eq 0 ] && echo "PASS installer"
exit $((failures > 0))
