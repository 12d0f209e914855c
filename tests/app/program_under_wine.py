#!/usr/bin/env python3
"""tessaril.exe under wine as a Windows user meets it, on a private virtual X screen and a
private PulseAudio (wine's audio driver passes its sources on as capture endpoints):

- OK on the disclaimer from the keyboard (Return): the window opens, a record stream appears,
  the exact levels of the fed sound reach the logs (read with Ctrl+A and Ctrl+C through the
  clipboard) and the meters (read off a screenshot); Alt+F4 ends the program and its stream;
- Cancel (Escape): the program ends at once and never opens the microphone;
- with --playback, where wine records what is played (wine 10): a tone played on the default
  output reaches its band's log, the same level block after block, and fills its meter.

    program_under_wine.py WINE_RUN TESSARIL_EXE SOUND_SERVER_SH
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from windows_sound import FULL_SCALE_LEVELS, Feeder, Player, Server, constant, tone, wine_major  # noqa: E402
from desktop_session import wait_for  # noqa: E402

WAIT_S = 40  # wine's first start of a program on a loaded two-core machine
SCREEN_W = 1280
CLIENT_W, CLIENT_H = 979, 616          # the window's client area (ui/FormLayout.h)
LOG_LEFT, LOG_PITCH, LOG_W, LOG_H = 8, 48, 49, 145
ODD_LOG_TOP, EVEN_LOG_TOP = 320, 464
METER_LEFT, METER_TOP, METER_W, METER_H = 24, 88, 17, 225


class Desktop:
    """A screen, a sound server and a wine prefix of the test's own.

    The prefix is not the one the other Windows tests share: wine's desktop process belongs to
    a prefix and draws on the screen it was started with, and a test with no screen (Qt's
    offscreen platform) that started it first would leave every window of this test uncreated.
    """

    def __init__(self, script, wine_run):
        self.dir = tempfile.mkdtemp(prefix="tessaril-wine-", dir="/tmp")
        self.server = Server(script, os.path.join(self.dir, "snd"))
        self.wine_run = wine_run
        self.xvfb = None
        self.feeder = None
        self.env = None
        self.log = os.path.join(self.dir, "program.log")

    def start(self):
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-noreset",
                                      "-screen", "0", f"{SCREEN_W}x1024x24"], pass_fds=(write,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as display:
            number = display.readline().strip()
        assert number, "Xvfb did not start"
        self.server.start(1, sinks=1)
        self.env = self.server.env()
        self.env["DISPLAY"] = ":" + number
        self.env["TESSARIL_WINE_PREFIX"] = os.path.join(self.dir, "wine")
        subprocess.run([self.wine_run, "--prefix"], env=self.env, check=True)
        self.feeder = Feeder(self.server.fifo(1), self.server)
        self.feeder.start()

    def stop(self):
        if self.feeder:
            self.feeder.stopped = True
        subprocess.run([self.server.script, "stop", self.server.dir], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        if self.env:
            subprocess.run([self.wine_run, "--server-stop"], env=self.env)  # and its programs
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def start_program(self, exe, *args):
        with open(self.log, "ab") as log:
            return subprocess.Popen([self.wine_run, exe, *args], env=self.env, stdout=log, stderr=log)

    def program_output(self):
        if not os.path.exists(self.log):
            return "(none)"
        with open(self.log, errors="replace") as log:
            return log.read()[-2000:]

    def x(self, *args, check=False):
        return subprocess.run(args, env=self.env, capture_output=True, text=True, check=check).stdout

    def window(self, title):
        return self.x("xdotool", "search", "--name", f"^{title}$").split()[:1]

    def record_streams(self):
        return self.server.record_streams()


def answer_disclaimer(desktop, key):
    box = wait_for(lambda: desktop.window("Warning"), "the disclaimer", WAIT_S)[0]
    # A box that has just been mapped may not take keys yet: press again until it is gone.
    deadline = time.monotonic() + WAIT_S
    while desktop.window("Warning"):
        assert time.monotonic() < deadline, f"the disclaimer did not take {key}"
        press(desktop, box, key)
        time.sleep(0.5)


def press(desktop, window, key):
    """Presses KEY in WINDOW as a user does, through the X server's own keyboard, once the
    window has the focus; a window wine does not give the focus is sent the key itself. Sent to
    a window alone, a key can be lost under wine 10, or taken as still held down."""
    desktop.x("xdotool", "windowfocus", "--sync", window)
    if desktop.x("xdotool", "getwindowfocus").strip() == window:
        desktop.x("xdotool", "key", key)
    else:
        desktop.x("xdotool", "key", "--window", window, key)


def close_window(desktop, app, window):
    """Closes the window with Alt+F4, pressed again while the program runs (a key can reach a
    window before it takes keys), and asserts that the program then ends with status 0."""
    deadline = time.monotonic() + WAIT_S
    while app.poll() is None:
        assert time.monotonic() < deadline, "the program did not end after Alt+F4"
        if desktop.window("Tessaril"):
            press(desktop, window, "alt+F4")
        try:
            app.wait(timeout=2)
        except subprocess.TimeoutExpired:
            pass
    assert app.returncode == 0, f"the program ended with status {app.returncode}"


def client_origin(desktop, window):
    """Where the client area starts on the screen: wine draws its own frame when there is no
    window manager, with the caption at the top."""
    geometry = dict(line.split("=") for line in desktop.x("xdotool", "getwindowgeometry", "--shell",
                                                           window).split())
    x, y, w, h = (int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    border = (w - CLIENT_W) // 2
    return x + border, y + h - CLIENT_H - border


def log_text(desktop, window, band):
    """Band's log as a user copies it: click into it, select all, copy."""
    ox, oy = client_origin(desktop, window)
    top = ODD_LOG_TOP if band % 2 else EVEN_LOG_TOP
    desktop.x("xdotool", "mousemove", str(ox + LOG_LEFT + LOG_PITCH * (band - 1) + LOG_W // 2),
              str(oy + top + LOG_H // 2), "click", "1", "key", "ctrl+a", "key", "ctrl+c")
    # Read at once: a copy that has not landed yet shows the old text, and callers poll.
    return desktop.x("timeout", "5", "xclip", "-o", "-selection", "clipboard")


def meter_levels(desktop, window):
    """Every meter's level off a screenshot: the filled rows of its inner column, out of 20."""
    ox, oy = client_origin(desktop, window)
    raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=desktop.env,
                         capture_output=True, check=True).stdout
    pixel = lambda x, y: raw[3 * ((oy + y) * SCREEN_W + ox + x):][:3]  # noqa: E731
    inner = METER_H - 2
    columns = [METER_LEFT + LOG_PITCH * (band - 1) + METER_W // 2 for band in range(1, 21)]
    # An empty row looks the same in every meter that is not full: the most common top row.
    tops = [pixel(x, METER_TOP + 1) for x in columns]
    empty = max(set(tops), key=tops.count)
    return [round(sum(1 for y in range(METER_TOP + 1, METER_TOP + 1 + inner) if pixel(x, y) != empty) * 20 / inner)
            for x in columns]


def tell_failure(desktop, seen):
    """What a failed case leaves to look at: the meters as last read, and a screenshot where
    TESSARIL_SCREENSHOT names a file for it."""
    if seen:
        print(f"meters last read: {seen[-1]}", file=sys.stderr)
    if os.environ.get("TESSARIL_SCREENSHOT"):
        subprocess.run(["import", "-window", "root", os.environ["TESSARIL_SCREENSHOT"]], env=desktop.env)


def case_ok(desktop, exe):
    app = desktop.start_program(exe)
    seen = []
    try:
        answer_disclaimer(desktop, "Return")
        window = wait_for(lambda: desktop.window("Tessaril"), "the Tessaril window", WAIT_S)[0]
        wait_for(desktop.record_streams, "a record stream", WAIT_S)
        desktop.feeder.feed(tone(1000), tone(1000), tone(1000))
        desktop.feeder.fill_with(constant(255))
        # The three tone blocks in the 1 kHz log, then the constant blocks' level.
        wait_for(lambda: "71\n71\n71\n0\n" in log_text(desktop, window, 9),
                 "the tone's levels in the 1KHz log", WAIT_S)
        wait_for(lambda: "\n5\n5\n" in log_text(desktop, window, 15),
                 "the constant's levels in the 4KHz log", WAIT_S)
        expected = [min(level, 20) for level in FULL_SCALE_LEVELS]
        wait_for(lambda: seen.append(meter_levels(desktop, window)) or seen[-1] == expected,
                 f"meters at {expected}", timeout=10)
        close_window(desktop, app, window)
        wait_for(lambda: desktop.record_streams() == 0, "the record stream to go with the program", WAIT_S)
    except (AssertionError, TimeoutError):
        tell_failure(desktop, seen)
        raise
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()


def case_cancel(desktop, exe):
    desktop.feeder.fill_with(constant(128))
    app = desktop.start_program(exe)
    streams_seen = 0
    try:
        wait_for(lambda: desktop.window("Warning"), "the disclaimer", WAIT_S)
        box = desktop.window("Warning")[0]
        press(desktop, box, "Escape")
        deadline = time.monotonic() + WAIT_S
        while app.poll() is None:
            streams_seen = max(streams_seen, desktop.record_streams())
            if desktop.window("Warning") and time.monotonic() > deadline - WAIT_S / 2:
                press(desktop, box, "Escape")
            assert time.monotonic() < deadline, "the program did not end after Escape"
            time.sleep(0.05)
        assert app.returncode == 0, f"status {app.returncode} after Escape"
        assert streams_seen == 0, "the microphone was opened although the disclaimer was declined"
        assert not desktop.window("Tessaril"), "the window stayed"
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()


def case_playback(desktop, exe):
    """What is played, as a user starts it: `tessaril --playback`, a 1 kHz tone on the default
    output. A steady tone gives the same block every time wherever the blocks fall, so its
    level repeats line after line; which level depends on where they fall (58 to 100)."""
    player = Player(desktop.server, "out")
    player.fill_with(tone(1000))
    player.start()
    app = desktop.start_program(exe, "--playback")
    seen = []
    try:
        answer_disclaimer(desktop, "Return")
        window = wait_for(lambda: desktop.window("Tessaril"), "the Tessaril window", WAIT_S)[0]
        steady = re.compile(r"(?:^|\n)(\d+)\n\1\n\1\n")
        found = wait_for(lambda: [int(level) for level in steady.findall(log_text(desktop, window, 9))
                                  if int(level) >= 58], "the tone's level, three times, in the 1KHz log", WAIT_S)
        print(f"the 1KHz log shows the tone at {found[-1]}")
        wait_for(lambda: seen.append(meter_levels(desktop, window)) or seen[-1][8] == 20,
                 "the 1KHz meter full", timeout=10)
        close_window(desktop, app, window)
    except (AssertionError, TimeoutError):
        tell_failure(desktop, seen)
        raise
    finally:
        player.stop()
        if app.poll() is None:
            app.kill()
            app.wait()


def main():
    wine_run, exe, script = sys.argv[1:4]
    desktop = Desktop(script, wine_run)
    try:
        desktop.start()
        cases = [("OK", case_ok), ("Cancel", case_cancel)]
        if wine_major() >= 10:  # wine 8 cannot record what is played
            cases.append(("Playback", case_playback))
        for name, case in cases:
            try:
                case(desktop, exe)
                print(f"PASS {name}")
            except (AssertionError, TimeoutError) as failure:
                print(f"FAIL {name}: {failure}", file=sys.stderr)
                print("the program's output, last part:\n" + desktop.program_output(), file=sys.stderr)
                return 1
    finally:
        desktop.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
