#!/usr/bin/python3
"""The real program as a screen reader sees it, in a private desktop session (X11 on Xvfb,
or Wayland on a headless weston) with a private sound server:

- the disclaimer is an alert whose OK button can be pressed through the accessibility bus
  (headless weston has no input devices: this is also how the Wayland run answers it);
- the window has its title and size, and says what it records;
- twenty progress bars named after their bands, focusable, read-only, with values in
  0..20 that follow the sound; twenty logs whose text reads back the exact levels, whose line
  at the caret reads as it is, and each of whose new lines is heard once;
- with every meter moving, the program sends no more accessibility events a second than
  a person can follow (the bound is a command-line argument);
- on X11, with its window unmapped (as when minimised) it sends none while the sound goes
  on, and mapped again its logs read back every line heard meanwhile.

  accessibility_test.py --platform xcb|wayland [--max-events-per-second N]
                        TESSARIL MAKE_SOUND SOUND_SERVER_SH
"""

import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_session import Session, wait_for  # noqa: E402

CLIENT_SIZE = (979, 616)  # the window's fixed size (ui/FormLayout.h)
LOUD_ROW = [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 5, 6, 7, 10, 10, 3]  # blocks of constant 255
DISCLAIMER = 'THIS SOFTWARE IS PROVIDED IN AN "AS IS" CONDITION. NO WARRANTIES!!!'
BANDS = 20
MEASURE_S = 5
HEARD_OUT_OF_SIGHT = 50  # blocks at least in the measured seconds and the second before


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--platform", choices=("xcb", "wayland"), required=True)
    parser.add_argument("--max-events-per-second", type=float, default=300)
    parser.add_argument("program")
    parser.add_argument("make_sound")
    parser.add_argument("sound_server")
    args = parser.parse_args()

    with Session(args.platform, args.sound_server) as session:
        try:
            run(session, args)
        except BaseException:
            print("--- program output:\n" + session.log("program"), file=sys.stderr)
            raise
    print("all checks passed")


def run(session, args):
    import pyatspi  # only now: it reaches the accessibility bus through the session's D-Bus

    program = session.launch(args.program)
    app = session.application(program)

    def find(root, role, name=None, showing=True):
        found = pyatspi.findAllDescendants(
            root, lambda o: o.getRole() == role and (name is None or o.name == name)
            and (not showing or o.getState().contains(pyatspi.STATE_SHOWING)))
        return found

    # --- the disclaimer ---------------------------------------------------------------
    alert = wait_for(lambda: next(iter(find(app, pyatspi.ROLE_ALERT)), None), "the disclaimer")
    texts = [o.name for o in pyatspi.findAllDescendants(alert, lambda o: o.getRole() == pyatspi.ROLE_LABEL)]
    check(any(DISCLAIMER in t for t in texts) or DISCLAIMER in alert.description,
          f"the disclaimer says {DISCLAIMER!r} (labels: {texts})")
    check(alert.name == "Warning", f"the disclaimer is titled 'Warning', not {alert.name!r}")
    ok = wait_for(lambda: next(iter(find(alert, pyatspi.ROLE_PUSH_BUTTON, "OK")), None), "its OK button")
    check(next(iter(find(alert, pyatspi.ROLE_PUSH_BUTTON, "Cancel")), None) is not None, "it has a Cancel button")
    action = ok.queryAction()
    action.doAction(0)

    # --- the window ------------------------------------------------------------------
    frame = wait_for(lambda: next(iter(find(app, pyatspi.ROLE_FRAME, "Tessaril")), None), "the Tessaril window")
    size = tuple(frame.queryComponent().getSize())
    check(size == CLIENT_SIZE, f"the window is {CLIENT_SIZE[0]}x{CLIENT_SIZE[1]}, not {size[0]}x{size[1]}")

    wait_for(lambda: find(frame, pyatspi.ROLE_LABEL, "Recording: Microphone"), "the line saying what is recorded")

    meters = find(frame, pyatspi.ROLE_PROGRESS_BAR)
    logs = [o for o in find(frame, pyatspi.ROLE_TEXT) if o.name.endswith(" log")]
    check(len(meters) == BANDS, f"{BANDS} meters, not {len(meters)}")
    check(len(logs) == BANDS, f"{BANDS} logs, not {len(logs)}")
    # In the tree's order, which is the bands' order.
    check(meters[0].name == "64Hz level" and meters[-1].name == "16KHz level",
          f"meters named by band: {meters[0].name!r} .. {meters[-1].name!r}")
    for meter, log in zip(meters, logs):
        band = meter.name.removesuffix(" level")
        check(log.name == band + " log", f"log beside {meter.name!r} is {log.name!r}")
        value = meter.queryValue()
        check(value.minimumValue == 0 and value.maximumValue == 20, f"{meter.name} ranges 0..20")
        check(0 <= value.currentValue <= 20, f"{meter.name} reads {value.currentValue}")
        state = meter.getState()
        check(state.contains(pyatspi.STATE_FOCUSABLE), f"{meter.name} can take the keyboard focus")
        check(not state.contains(pyatspi.STATE_EDITABLE), f"{meter.name} is read-only")

    # --- exact sound in, exact levels out --------------------------------------------
    session.wait_recording()
    feeder = session.feed(args.make_sound, "--constant", "255", "--blocks", "10")

    def lines(log):
        text = log.queryText()
        return [line for line in text.getText(0, text.characterCount).split("\n") if line]

    wait_for(lambda: len(lines(logs[-1])) >= 10, "ten lines in the last log")
    feeder.wait()
    for band, log in enumerate(logs):
        got = lines(log)
        check(got == [str(LOUD_ROW[band])] * 10, f"{log.name} reads {got}, not ten lines of {LOUD_ROW[band]}")
    wait_for(lambda: meters[17].queryValue().currentValue == LOUD_ROW[17], "band 18's meter at its level")
    print(f"logs read back ten blocks of 255 exactly; {meters[17].name} at {LOUD_ROW[17]}")

    # --- a log as a screen reader follows it -------------------------------------------
    last = logs[-1]
    check(last.getState().contains(pyatspi.STATE_EDITABLE) and last.getState().contains(pyatspi.STATE_MULTI_LINE),
          f"{last.name} is an editable text of many lines")
    text = last.queryText()
    text.setCaretOffset(2)  # the start of the second line
    line, start, _ = text.getTextAtOffset(text.caretOffset, pyatspi.TEXT_BOUNDARY_LINE_START)
    check(text.caretOffset == 2 and line.strip() == str(LOUD_ROW[-1]) and start == 2,
          f"the line at the caret reads {line!r} from {start}, caret at {text.caretOffset}")
    new_lines = heard_lines(pyatspi, session, args.make_sound, last, 5)
    check(new_lines == ["\n" + str(LOUD_ROW[-1])] * 5, f"each of five new lines is heard once, as it is: {new_lines}")
    print(f"{last.name}: the line at the caret and each new line heard once, as {new_lines[0]!r}")

    # --- what a screen reader hears while every meter moves --------------------------
    rate = event_rate(pyatspi, session, args.make_sound)
    print(f"accessibility events with every meter moving: {rate['total']:.0f}/s "
          + ", ".join(f"{kind} {n:.0f}/s" for kind, n in sorted(rate.items()) if kind != "total"))
    check(rate["total"] <= args.max_events_per_second,
          f"{rate['total']:.0f} events a second, more than {args.max_events_per_second:.0f}")
    moved = {m.name for m in meters if m.queryValue().currentValue not in (0, 20)}
    check(len(moved) > 0, "the meters follow the sound")

    # --- out of sight: nothing to hear, and nothing lost ------------------------------
    if session.platform == "xcb":
        def xdotool(*arguments):
            return subprocess.run(["xdotool", *arguments], env=session.env, capture_output=True, text=True,
                                  check=True).stdout.split()

        window = wait_for(lambda: xdotool("search", "--onlyvisible", "--name", "^Tessaril$"), "the window's id")[0]
        before = len(lines(logs[-1]))
        xdotool("windowunmap", "--sync", window)
        rate = event_rate(pyatspi, session, args.make_sound)
        print(f"accessibility events with the window unmapped: {rate['total']:.1f}/s")
        check(rate["total"] == 0, f"{rate['total']:.1f} events a second from a window nobody can see")
        xdotool("windowmap", "--sync", window)
        heard = wait_for(lambda: len(lines(logs[-1])) - before >= HEARD_OUT_OF_SIGHT and len(lines(logs[-1])) - before,
                         "the lines heard out of sight in the last log")
        counts = {len(lines(log)) for log in logs}
        check(len(counts) == 1, f"every log holds as many lines, not {sorted(counts)}")
        print(f"mapped again: {heard} lines heard out of sight in every log")

    program.terminate()
    program.wait(timeout=10)
    said = [line for line in session.log("program").splitlines() if line.strip()]
    check(not said, "the program ran without a word on its output; it said:\n" + "\n".join(said))


def heard_lines(pyatspi, session, make_sound, log, blocks):
    """The text each insertion into `log` brought while `blocks` blocks of 255 were fed, between
    two blocks of silence: the first heard shows that the program tells this listener, the last
    that everything before it was heard."""
    from gi.repository import GLib

    heard = []
    path = log.path
    feeders = []
    phase = ["first silence"]

    def feed(value, count):
        feeders.append(session.feed(make_sound, "--constant", str(value), "--blocks", str(count)))

    def listener(event):
        try:
            if event.source.path == path:
                heard.append(event.any_data)
        except Exception:
            pass

    def follow():
        if phase[0] == "first silence" and "\n0" in heard:
            phase[0] = "sound"
            heard.clear()
            feed(255, blocks)
        elif phase[0] == "first silence" and feeders[-1].poll() is not None:
            feed(128, 1)  # until the program tells this listener
        elif phase[0] == "sound" and feeders[-1].poll() is not None:
            phase[0] = "last silence"
            feed(128, 1)
        elif phase[0] == "last silence" and "\n0" in heard:
            pyatspi.Registry.stop()
            return False
        return True

    pyatspi.Registry.registerEventListener(listener, "object:text-changed:insert")
    feed(128, 1)
    GLib.timeout_add(50, follow)
    GLib.timeout_add(30000, lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(listener, "object:text-changed:insert")
    for feeder in feeders:
        feeder.wait()
    return heard[:heard.index("\n0")] if phase[0] == "last silence" and "\n0" in heard else heard


def event_rate(pyatspi, session, make_sound):
    """Events a second from the program while varying sound keeps every meter moving."""
    from gi.repository import GLib

    sound = session.feed(make_sound, "--varying", "--pace", "--forever")
    counts = {}
    started = [None]

    def listener(event):
        try:
            if event.host_application is None or event.host_application.name != "Tessaril":
                return
        except Exception:
            return
        if started[0] is None:
            return
        kind = event.type.split(":")[0] + ":" + event.type.split(":")[1] if ":" in event.type else event.type
        counts[kind] = counts.get(kind, 0) + 1

    kinds = ("object", "window", "focus")
    pyatspi.Registry.registerEventListener(listener, *kinds)

    def begin():
        started[0] = time.monotonic()
        return False

    GLib.timeout_add(1500, begin)  # let the sound reach the meters first
    GLib.timeout_add(1500 + MEASURE_S * 1000, lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(listener, *kinds)
    elapsed = time.monotonic() - started[0]
    sound.terminate()
    rate = {kind: n / elapsed for kind, n in counts.items()}
    rate["total"] = sum(counts.values()) / elapsed
    return rate


def check(condition, what):
    if not condition:
        raise AssertionError("FAIL: " + what)


if __name__ == "__main__":
    main()
