#!/usr/bin/env python3
"""tessaril-analyze --live as a script uses it: a process reading a private sound server that
this test starts, feeds through a pipe source, kills and restarts, with no display.

    live_levels.py CASE ANALYZE MAKE_SOUND SOUND_SERVER_SH

Every case waits on lines, never on time; each starts and stops its own server.
"""

import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

WAIT_S = 20  # generous: a loaded two-core machine
BLOCK = 4410
LOUD_ROW = "1 0 0 0 0 0 0 0 0 0 0 0 0 1 5 6 7 10 10 3"  # a block of constant 255


class Server:
    def __init__(self, script, folder):
        self.script = script
        self.folder = folder
        subprocess.run([script, "start", folder, "--sources", "1"], check=True, stdout=subprocess.DEVNULL)
        self.env = self._environment()

    def _environment(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        with open(os.path.join(self.folder, "env")) as f:
            for line in f:
                if line.startswith("export "):
                    key, _, value = line[len("export "):].strip().partition("=")
                    env[key] = value.strip("'\"")
        return env

    def run(self, command, *args):
        subprocess.run([self.script, command, self.folder, *args], check=True, stdout=subprocess.DEVNULL)

    def wait_recording(self):
        subprocess.run([self.script, "wait-recording", self.folder, str(WAIT_S)], check=True,
                       stdout=subprocess.DEVNULL)

    def fifo(self):
        return os.path.join(self.folder, "src.fifo")

    def stop(self):
        subprocess.run([self.script, "stop", self.folder], stdout=subprocess.DEVNULL)


class Live:
    """tessaril-analyze --live, its lines collected as they come."""

    def __init__(self, analyze, env, *args, stdout=subprocess.PIPE):
        self.lines = []
        self.cond = threading.Condition()
        self.process = subprocess.Popen([analyze, "--live", *args], env=env, stdout=stdout,
                                        stderr=subprocess.PIPE, text=True)
        self.errors = []
        threading.Thread(target=self._read_errors, daemon=True).start()
        if stdout == subprocess.PIPE:
            threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self.cond:
                self.lines.append(line)
                self.cond.notify_all()

    def _read_errors(self):
        for line in self.process.stderr:
            self.errors.append(line.rstrip("\n"))

    def wait_lines(self, count, what):
        deadline = time.monotonic() + WAIT_S
        with self.cond:
            while len(self.lines) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"{what}: {len(self.lines)} of {count} lines; stderr: {self.errors}")
                self.cond.wait(min(left, 0.2))

    def end(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        return self.process.wait(WAIT_S)


def feed(make_sound, fifo, *kind, blocks):
    with open(fifo, "wb") as out:
        subprocess.run([make_sound, *kind, "--blocks", str(blocks)], stdout=out, check=True)


def sound_bytes(make_sound, *kind, blocks):
    return subprocess.run([make_sound, *kind, "--blocks", str(blocks)], stdout=subprocess.PIPE,
                          check=True).stdout


def analyse_raw(analyze, data, *args):
    return subprocess.run([analyze, "--raw", *args, "-"], input=data, stdout=subprocess.PIPE,
                          check=True).stdout.decode()


def check(condition, message):
    if not condition:
        raise AssertionError(message)


# --- the cases ---------------------------------------------------------------------------

def case_equals_raw(t):
    """The lines are exact: the same bytes give the same lines as --raw, plain and CSV."""
    for fmt in ([], ["--csv"]):
        live = Live(t.analyze, t.server.env, *fmt)
        t.server.wait_recording()
        data = sound_bytes(t.make_sound, "--noise", "7", blocks=30)
        with open(t.server.fifo(), "wb") as out:
            out.write(data)
        header = 1 if fmt else 0
        live.wait_lines(30 + header, "lines of 30 blocks fed")
        live.end()
        expected = analyse_raw(t.analyze, data, *fmt).splitlines(keepends=True)
        check(live.lines[:30 + header] == expected,
              f"--live {' '.join(fmt)} differs from --raw:\n{''.join(live.lines[:5])}\nvs\n{''.join(expected[:5])}")


def case_tone(t):
    """A tone lights its band (1 kHz: band 9) and no other."""
    live = Live(t.analyze, t.server.env, "--blocks", "10")
    t.server.wait_recording()
    feed(t.make_sound, t.server.fifo(), "--tone", "1000", "--amplitude", "100", blocks=10)
    check(live.process.wait(WAIT_S) == 0, f"--blocks 10 did not end with status 0: {live.errors}")
    live.wait_lines(10, "ten blocks of a tone")
    for line in live.lines:
        levels = [int(v) for v in line.split()]
        check(levels[8] >= 40 and max(levels[:8] + levels[9:]) * 3 < levels[8], f"1 kHz does not light 1KHz: {line}")


def case_server_restarts(t):
    """The server killed and started again: the lines go on, none made up for the gap, and
    standard error says why nothing came meanwhile."""
    live = Live(t.analyze, t.server.env)
    t.server.wait_recording()
    feed(t.make_sound, t.server.fifo(), "--constant", "255", blocks=5)
    live.wait_lines(5, "before the server went")
    t.server.run("kill")
    deadline = time.monotonic() + WAIT_S
    while not any("sound server" in e for e in live.errors):
        check(time.monotonic() < deadline, f"no word of the server's loss: {live.errors}")
        time.sleep(0.05)
    t.server.run("restart")
    t.server.wait_recording()
    feed(t.make_sound, t.server.fifo(), "--constant", "200", blocks=5)
    live.wait_lines(10, "after the restart")
    status = live.end()
    check(status == 128 + signal.SIGTERM, f"status {status}")
    check(len(live.lines) == 10, f"{len(live.lines)} lines for 10 blocks fed")
    check(all(line.strip() == LOUD_ROW for line in live.lines[:5]), f"{live.lines[:5]}")
    check(all(line.strip() != LOUD_ROW for line in live.lines[5:]), f"{live.lines[5:]}")


def case_head(t):
    """| head -5: five whole lines, and the recorder ends at once as SIGPIPE ends a pipeline."""
    pipeline = subprocess.Popen(f'"{t.analyze}" --live | head -5; echo "status ${{PIPESTATUS[0]}}"', shell=True,
                                executable="/bin/bash", env=t.server.env, stdout=subprocess.PIPE, text=True)
    t.server.wait_recording()
    feeder = subprocess.Popen([t.make_sound, "--constant", "255", "--forever", "--pace"],
                              stdout=open(t.server.fifo(), "wb"))
    try:
        out, _ = pipeline.communicate(timeout=WAIT_S)
    finally:
        feeder.kill()
        feeder.wait()
    lines = out.splitlines()
    check(lines[:5] == [LOUD_ROW] * 5, f"head read: {lines}")
    check(lines[5] == f"status {128 + signal.SIGPIPE}", f"the recorder ended with {lines[5:]}")


def case_sigterm(t):
    """SIGTERM and SIGINT while sound comes: the output ends with a whole line."""
    for sig in (signal.SIGTERM, signal.SIGINT):
        out_path = os.path.join(t.folder, "out.txt")
        with open(out_path, "w") as out:
            live = Live(t.analyze, t.server.env, "--csv", stdout=out)
            t.server.wait_recording()
            feeder = subprocess.Popen([t.make_sound, "--noise", "3", "--forever", "--pace"],
                                      stdout=open(t.server.fifo(), "wb"))
            deadline = time.monotonic() + WAIT_S
            while open(out_path).read().count("\n") < 6:
                check(time.monotonic() < deadline, "no lines came")
                time.sleep(0.05)
            status = live.end(sig)
            feeder.kill()
            feeder.wait()
        text = open(out_path).read()
        check(status == 128 + sig, f"status {status} on signal {sig}")
        check(text.endswith("\n") and all(len(row.split(",")) == 22 for row in text.splitlines()),
              f"not whole lines: {text[-200:]!r}")


def case_usage(t):
    """What --live refuses: inputs, a source that is not there (status 2)."""
    for args, status, words in ((["file.wav"], 2, "reads no input"),
                                (["--source", "no-such-device"], 2, "unknown source 'no-such-device'"),
                                (["--playback", "--source", "fifo_src"], 2, "give one")):
        done = subprocess.run([t.analyze, "--live", *args], env=t.server.env, capture_output=True, text=True,
                              timeout=WAIT_S)
        check(done.returncode == status and words in done.stderr, f"{args}: {done.returncode} {done.stderr}")
    # No server to ask: the source cannot be looked up (status 1).
    nowhere = dict(t.server.env, PULSE_SERVER="unix:" + os.path.join(t.folder, "no-server", "native"))
    done = subprocess.run([t.analyze, "--live", "--source", "fifo_src"], env=nowhere, capture_output=True, text=True,
                          timeout=WAIT_S)
    check(done.returncode == 1 and "does not answer: --source fifo_src cannot be looked up" in done.stderr,
          f"--source without a server: {done.returncode} {done.stderr}")
    live = Live(t.analyze, t.server.env, "--source", "fifo_src", "--blocks", "2")
    t.server.wait_recording()
    feed(t.make_sound, t.server.fifo(), "--constant", "255", blocks=2)
    check(live.process.wait(WAIT_S) == 0, f"--source fifo_src: {live.errors}")


class Test:
    def __init__(self, analyze, make_sound, script, folder):
        self.analyze = analyze
        self.make_sound = make_sound
        self.script = script
        self.folder = folder
        self.server = Server(script, os.path.join(folder, "server"))


def main():
    case, analyze, make_sound, script = sys.argv[1:5]
    with tempfile.TemporaryDirectory(prefix="tessaril-live-") as folder:
        t = Test(analyze, make_sound, script, folder)
        try:
            globals()["case_" + case](t)
        finally:
            t.server.stop()
    print(f"{case}: passed")


if __name__ == "__main__":
    main()
