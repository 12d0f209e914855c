"""Test sound and a private sound server for tests that run the Windows build under wine:
exact blocks, the server from scripts/sound-server.sh, and feeders that write its pipe
sources at about real time."""

import math
import os
import re
import subprocess
import threading
import time

RATE = 44100       # the rate Tessaril records at
BLOCK = RATE // 10  # its blocks: 100 ms


def constant(value, rate=RATE):
    """100 ms of one byte, at `rate`."""
    return bytes([value]) * (rate // 10)


def tone(frequency, rate=RATE):
    """100 ms of a tone at `rate`, starting at phase 0: one of a whole number of periods
    (frequency a multiple of 10 Hz) repeats without a seam."""
    return bytes(128 + round(127 * math.sin(2 * math.pi * frequency * i / rate)) for i in range(rate // 10))


def fnv1a(data):
    h = 2166136261
    for byte in data:
        h = ((h ^ byte) * 16777619) & 0xFFFFFFFF
    return f"{h:08x}"


SILENCE = constant(128)


def timing_bounds():
    """Whether a case holds its timings to their bounds: only when asked (TESSARIL_TIMING_BOUNDS=1,
    as bench/timing-bounds.sh does), so that the tests pass on a machine many times slower."""
    return os.environ.get("TESSARIL_TIMING_BOUNDS") == "1"


def wine_major():
    """The major version of the wine the tests run under (0 if it does not say)."""
    out = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout
    found = re.match(r"wine-(\d+)", out)
    return int(found[1]) if found else 0
# Levels every build must give (the analysis tests pin them on Linux).
FULL_SCALE_LEVELS = [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 5, 6, 7, 10, 10, 3]
TONE_1K_LEVELS = [0, 0, 1, 0, 3, 0, 8, 17, 71, 0, 10, 0, 7, 3, 3, 0, 4, 2, 5, 3]


class Server:
    """A private PulseAudio from scripts/sound-server.sh, stopped by PID at the end."""

    def __init__(self, script, directory):
        self.script = script
        self.dir = directory

    def run(self, *args):
        subprocess.run([self.script, args[0], self.dir, *args[1:]], check=True, stdout=subprocess.DEVNULL)

    def start(self, sources, sinks=0, rate=RATE):
        self.run("start", "--sources", str(sources), "--sinks", str(sinks), "--rate", str(rate),
                 "--owner", str(os.getpid()))

    def env(self):
        env = dict(os.environ)
        with open(os.path.join(self.dir, "env")) as f:
            for line in f:
                name, _, value = line.strip().removeprefix("export ").partition("=")
                env[name] = value.strip("'")
        env.pop("DISPLAY", None)
        return env

    def record_streams(self):
        try:
            return len(self.pactl("list", "short", "source-outputs").splitlines())
        except subprocess.CalledProcessError:
            return 0  # no server (yet)

    def fifo(self, n):
        return os.path.join(self.dir, "src.fifo" if n == 1 else f"src{n}.fifo")

    def record_formats(self):
        """The sample format of every record stream, as pactl lists it ("u8 1ch 44100Hz")."""
        lines = self.pactl("list", "source-outputs").splitlines()
        return [line.split(":", 1)[1].strip() for line in lines if "Sample Specification:" in line]

    def remove_source(self, n):
        """Unloads pipe source n (1-based), as unplugging a microphone looks to clients; the
        script's add-source brings it back."""
        name = "fifo_src" if n == 1 else f"fifo_src{n}"
        modules = self.pactl("list", "short", "modules").splitlines()
        module = [line.split()[0] for line in modules if f"source_name={name} " in line + " "]
        assert module, f"no pipe source {name} is loaded"
        self.pactl("unload-module", module[0])

    def descriptions(self, what):
        """The names people see ("device.description") of the server's "sources" or "sinks",
        by the server's own name for each."""
        found, name = {}, None
        for line in self.pactl("list", what).splitlines():
            line = line.strip()
            if line.startswith("Name:"):
                name = line.split(":", 1)[1].strip()
            elif line.startswith("Description:") and name:
                found[name] = line.split(":", 1)[1].strip()
        return found

    def pactl(self, *args):
        return subprocess.run(["pactl", *args], env=self.env(), check=True, capture_output=True, text=True).stdout


class Pacer(threading.Thread):
    """Writes whole 100 ms blocks at about real time: the blocks queued with feed(), the filler
    (silence unless changed) in between. Where they go is a subclass's: _open() gives a file
    descriptor to write to, or None while there is nowhere yet; a write that fails has it
    opened again and the block written whole there."""

    LEAD_BLOCKS = 0  # blocks written ahead of real time

    def __init__(self, rate=RATE):
        super().__init__(daemon=True)
        self.queue = []
        self.filler = constant(128, rate)  # blocks of 100 ms at the rate written
        self.lock = threading.Lock()
        self.stopped = False

    def feed(self, *blocks):
        with self.lock:
            self.queue.extend(blocks)

    def fill_with(self, block):
        with self.lock:
            self.filler = block

    def _open(self):
        raise NotImplementedError

    def _closed(self, fd):
        os.close(fd)

    def run(self):
        fd = None
        next_at = time.monotonic()
        while not self.stopped:
            if fd is None:
                fd = self._open()
                if fd is None:
                    time.sleep(0.05)
                    continue
                next_at = time.monotonic() - 0.1 * self.LEAD_BLOCKS
            with self.lock:
                block = self.queue[0] if self.queue else self.filler
            try:
                view = memoryview(block)
                while view:
                    view = view[os.write(fd, view):]
            except OSError:
                self._closed(fd)
                fd = None
                next_at = time.monotonic()
                continue
            with self.lock:
                if self.queue and self.queue[0] is block:
                    self.queue.pop(0)
            next_at += 0.1
            time.sleep(max(0.0, next_at - time.monotonic()))
            next_at = max(next_at, time.monotonic() - 0.1 * self.LEAD_BLOCKS - 0.2)
        if fd is not None:
            self._closed(fd)


class Feeder(Pacer):
    """Feeds a pipe source's FIFO. It starts writing only once the server has a record stream
    (a pipe source is not drained without one, and what piled up in the FIFO meanwhile would
    come in one burst, more than a capture buffer holds). A server that dies takes the FIFO
    with it: the feeder waits for the new one and a new stream, and goes on with whole blocks."""

    def __init__(self, path, server, rate=RATE):
        super().__init__(rate)
        self.path = path
        self.server = server

    def _open(self):
        if not self.server.record_streams():
            return None
        # Opened without waiting: a FIFO whose server died has no reader, and a plain open
        # would wait on it for ever while the restarted server makes a new one.
        try:
            fd = os.open(self.path, os.O_WRONLY | os.O_NONBLOCK)
        except OSError:
            return None
        os.set_blocking(fd, True)
        return fd


class Player(Pacer):
    """Plays into a sink of the server, as a program plays: pacat taking unsigned 8-bit mono
    at 44,100 Hz. The server converts it to the sink's format and mixes it: what is played, as
    loopback and the sink's monitor record it. It keeps a few blocks ahead of the sink, or the
    sink would play silence whenever a block came a little late; a change of sound is heard
    that much later. stop() ends the stream."""

    LEAD_BLOCKS = 3
    LATENCY_MS = 300

    def __init__(self, server, sink):
        super().__init__()
        self.server, self.sink = server, sink
        self.process = None

    def _open(self):
        self.process = subprocess.Popen(
            ["pacat", "--playback", "--raw", "--format=u8", "--rate", str(RATE), "--channels=1",
             f"--latency-msec={self.LATENCY_MS}", "--client-name=TonePlayer", "-d", self.sink],
            env=self.server.env(), stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.process.stdin.fileno()

    def _closed(self, fd):
        if self.process:
            self.process.stdin.close()
            self.process.wait()
            self.process = None

    def stop(self):
        self.stopped = True
        self.join()
