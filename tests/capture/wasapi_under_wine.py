#!/usr/bin/env python3
"""The Windows build's sound input (WASAPI) under wine, against a private PulseAudio that this
test starts, feeds through pipe sources, kills, restarts and changes. wine's audio driver
passes the server's sources on as Windows capture endpoints and its default as the default.

    wasapi_under_wine.py CASE WINE_RUN PROBE_EXE SOUND_SERVER_SH

The probe (tests/capture/CaptureProbe.cpp) prints "started", "lost" and one line per block
with the block's FNV-1a hash and its twenty levels; with --list, what can be recorded.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from windows_sound import (BLOCK, FULL_SCALE_LEVELS, RATE, SILENCE, TONE_1K_LEVELS, Feeder, Player,  # noqa: E402
                           Server, constant, fnv1a, timing_bounds, tone, wine_major)

WAIT_S = 30      # generous: wine's first start on a loaded two-core machine
RESUME_S = 2.0   # recording starts again this soon after a source or server comes back (timing_bounds)
STARTUP_S = 20   # a probe that has not recorded by then has no sound driver (see Test.probe)
ALSA_SPEAKS = "ALSA lib "  # how the ALSA library's own messages begin
RETRIES = 7      # attempts watched: the backoff's waits double from the first to the longest and stay
# The capture's log with each attempt that failed ("trying again in N ms"), stamped with the
# seconds since the probe started: wine hands WINEQT_* to the program as QT_*.
RETRY_LOG = {"WINEQT_LOGGING_RULES": "tessaril.capture.debug=true",
             "WINEQT_MESSAGE_PATTERN": "%{time process} %{message}"}
RETRY_LINE = re.compile(r"^\s*(\d+\.\d+) trying again in (\d+) ms$")
SKIPPED = 77     # what CTest is told when this wine cannot run a case (SKIP_RETURN_CODE)
QUIET_BLOCKS = 20  # blocks of silence in a row that show time going on while nothing plays


class Skip(Exception):
    """The case cannot run under this wine; the reason is printed."""


def wine_records_playback():
    """Whether this wine records what is played (WASAPI loopback): wine 10's PulseAudio driver
    captures from an output's monitor; wine 8's accepts the stream and then refuses to
    capture from it."""
    return wine_major() >= 10


def wine_lists_sessions():
    """Whether this wine answers for the sessions playing on an output. wine 10 does, but with
    only the asking process's own sessions, so no other program is ever found; and it has no
    process loopback (activating one completes with 0x80070002)."""
    return wine_major() >= 10


def run_where(holds, why_not):
    """A case run only where `holds()` is true of this wine; elsewhere skipped, saying
    why_not (formatted with the wine's major version)."""
    def wrap(case):
        def run(t):
            if not holds():
                raise Skip(why_not.format(wine=wine_major()))
            case(t)
        run.__doc__ = case.__doc__
        return run
    return wrap


# Cases of what is played, where wine records it; and of what wine cannot record or list, where
# that still holds.
with_playback = run_where(wine_records_playback, "wine {wine} does not record what is played (wine 10 does)")
without_playback = run_where(lambda: not wine_records_playback(), "wine {wine} records what is played")
without_sessions = run_where(lambda: not wine_lists_sessions(),
                             "wine {wine} answers with a session list (only the process's own sessions)")


class Probe:
    """The probe under wine; its lines are collected as they come, with the time of each."""

    def __init__(self, wine_run, exe, env, errors, args=()):
        self.lines = []
        self.cond = threading.Condition()
        self.errors = errors  # the probe's standard error, for the report of a failure
        with open(errors, "wb") as err:
            self.process = subprocess.Popen([wine_run, exe, *args], env=env, stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, stderr=err, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self.cond:
                self.lines.append((time.monotonic(), line.split()))
                self.cond.notify_all()
        with self.cond:
            self.lines.append((time.monotonic(), ["exited"]))
            self.cond.notify_all()

    def wait_for(self, what, predicate, timeout=WAIT_S, after=0):
        """Waits for a line from index `after` on that satisfies predicate; returns its index."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for i in range(after, len(self.lines)):
                    if predicate(self.lines[i][1]):
                        return i
                    if self.lines[i][1] == ["exited"]:
                        raise AssertionError(f"the probe ended while waiting for {what}")
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"timed out waiting for {what}; last lines: {self.tail()}")
                self.cond.wait(left)

    def wait_word(self, word, **kw):
        return self.wait_for(f"'{word}'", lambda words: words[:1] == [word], **kw)

    def wait_block(self, data, **kw):
        digest = fnv1a(data)
        return self.wait_for(f"block {digest}", lambda w: w[:1] == ["block"] and w[2] == digest, **kw)

    def wait_blocks(self, what, predicate, count, after=0, timeout=WAIT_S):
        """Waits for `count` blocks in a row from index `after` on that satisfy predicate;
        returns the index of the last."""
        deadline = time.monotonic() + timeout
        run, at = 0, after
        while run < count:
            at = self.wait_for(what, lambda words: words[:1] == ["block"], after=at,
                               timeout=max(0.0, deadline - time.monotonic()))
            run = run + 1 if predicate(self.line(at)[1]) else 0
            at += 1
        return at - 1

    def words(self, first, last):
        """The lines from index first up to last, as words."""
        with self.cond:
            return [words for _, words in self.lines[first:last]]

    def line(self, i):
        with self.cond:
            return self.lines[i]

    def tail(self):
        return [" ".join(words[:3]) for _, words in self.lines[-6:]]

    def error_text(self):
        try:
            with open(self.errors, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def error_tail(self):
        return self.error_text()[-2000:]

    def retries(self):
        """(seconds since the probe started, wait chosen) of every attempt that failed and is
        tried again, from the probe's log (RETRY_LOG)."""
        return [(float(m[1]), int(m[2])) for m in map(RETRY_LINE.match, self.error_text().splitlines()) if m]

    def wait_retries(self, count, timeout=WAIT_S):
        """Waits until the log shows `count` attempts tried again; returns them."""
        deadline = time.monotonic() + timeout
        while len(self.retries()) < count:
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise AssertionError(f"{len(self.retries())} of {count} retries logged: {self.error_tail()!r}")
            time.sleep(0.1)
        return self.retries()[:count]

    def processor_ms(self):
        """The processor time the probe has used so far, as Linux counts it (wine's own
        GetProcessTimes says nothing): wine-run.sh execs wine, which runs the program in the
        same process."""
        with open(f"/proc/{self.process.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1000 // os.sysconf("SC_CLK_TCK")

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def without_pulse_driver(probe):
    """Whether the probe runs on wine's ALSA driver, which wine takes when its PulseAudio
    driver found no server as the process started: the ALSA library, which only that driver
    loads, speaks on the probe's standard error, and the input finds no device although the
    server has its sources."""
    no_device = ["cannot", "NoDevice"] in probe.words(0, len(probe.lines))
    return no_device and ALSA_SPEAKS in probe.error_text()


def without_thread_window(probe):
    """Whether wine failed to make the hidden window a Qt thread's event loop needs: with many
    wine programs starting at once, wine now and then refuses it, and that thread never runs."""
    return "CreateWindow() for QEventDispatcherWin32 internal window failed" in probe.error_text()


def levels(words):
    return [int(x) for x in words[3:]]


def loudest_band(words):
    values = levels(words)
    return values.index(max(values)) + 1


# --- cases ------------------------------------------------------------------------------
def exact_blocks(t):
    """Constant and tone blocks come through WASAPI byte for byte, with their exact levels."""
    t.server.start(1)
    feeder = t.feeder(1)
    probe = t.probe()
    expect_exact_blocks(probe, feeder)


def expect_exact_blocks(probe, feeder):
    probe.wait_word("started")
    pattern = [constant(0), constant(255), tone(1000), constant(200), constant(1)]
    feeder.feed(*pattern)
    first = probe.wait_block(pattern[0])
    for k, block in enumerate(pattern[1:], 1):
        _, words = probe.line(probe.wait_block(block, after=first))
        assert words[1] == str(int(probe.line(first)[1][1]) + k), f"block {k} is not where it was fed"
    assert levels(probe.line(probe.wait_block(constant(255)))[1]) == FULL_SCALE_LEVELS
    assert levels(probe.line(probe.wait_block(tone(1000)))[1]) == TONE_1K_LEVELS


# The record stream wine opens on the server for each format step, with the source's rate,
# and who brings sound mixed at another rate to 44,100: the server (as Windows' engine does for
# AUTOCONVERTPCM) or Tessaril's own RateConverter.
FORMAT_STEPS = {
    "pcm8": ("u8 1ch 44100Hz", "server"),
    "float": ("float32le 1ch 44100Hz", "server"),
    "mix": ("float32le 1ch {rate}Hz", "tessaril"),
    # One program's steps, taken here on an input: stereo, whose channels Tessaril averages.
    "float-stereo": ("float32le 2ch {rate}Hz", "tessaril"),
    "pcm16-stereo": ("s16le 2ch 44100Hz", "server"),
}
# Tones of whole periods in 100 ms, by the band they light.
BAND_TONES = {4: 250, 9: 1000, 13: 2500, 15: 4000, 17: 8000, 19: 12000, 20: 16000}
STEADY_BLOCKS = 3


def forced_format(step, rate):
    def case(t):
        """One format step forced (TESSARIL_WASAPI_FORMAT), the source at `rate`, which wine
        takes as its mix rate: the server sees the stream in the step's format. At 44,100 Hz
        every step delivers the fed blocks byte for byte. At another rate every tone lights
        its own band, block after block, and a 1 kHz tone gives the levels Linux gives; where
        Tessaril resamples, constant sound also comes through exactly, as many blocks as its
        length at 44,100 Hz makes (the server's own conversion of 8-bit sound rounds 200 down
        to 199)."""
        stream, resampler = FORMAT_STEPS[step]
        t.server.start(1, rate=rate)
        feeder = t.feeder(1, rate)
        probe = t.probe(env={"TESSARIL_WASAPI_FORMAT": step})
        formats = t.server.record_formats()
        want = stream.format(rate=rate)
        assert formats == [want], f"the server records {formats}, not [{want!r}]"
        if rate == RATE:
            expect_exact_blocks(probe, feeder)
            return
        at = probe.wait_word("started")
        if resampler == "tessaril":
            # Five seconds of a constant at the mix rate span fifty blocks at 44,100; the
            # filter reaches a few samples past each edge of the sound, so the blocks that hold
            # an edge (or lie next to one) are not exact: 48 or 49 exact blocks, where sound
            # left at its own rate would give 54.
            at = probe.wait_block(constant(128), after=at)  # the stream runs: nothing fed is cut off
            feeder.feed(*[constant(200, rate)] * 50)
            first = probe.wait_block(constant(200), after=at)
            at = probe.wait_block(constant(128), after=first)
            count = sum(1 for words in probe.words(first, at) if words[2] == fnv1a(constant(200)))
            print(f"five seconds of 200 at {rate} Hz: {count} whole blocks")
            assert count in (48, 49), f"five seconds of constant sound at {rate} Hz gave {count} exact blocks"
        for band, frequency in BAND_TONES.items():
            feeder.fill_with(tone(frequency, rate))
            at = probe.wait_blocks(f"{STEADY_BLOCKS} blocks of {frequency} Hz lighting band {band}",
                                   lambda words: loudest_band(words) == band, STEADY_BLOCKS, after=at)
            got = levels(probe.line(at)[1])
            print(f"{frequency} Hz: {' '.join(map(str, got))}")
            if frequency == 1000:
                # Each fed block becomes one recorded block, starting together, so the tone
                # starts each block at the phase it has on Linux: every level within a step.
                off = [band for band, (g, w) in enumerate(zip(got, TONE_1K_LEVELS), 1) if abs(g - w) > 1]
                assert not off, f"1000 Hz gives {got} where Linux gives {TONE_1K_LEVELS} (bands {off})"
    return case


def follows_the_default_source(t):
    """The default source changes under the running input: blocks come from the new one."""
    t.server.start(2)  # fifo_src2 is the default
    first, second = t.feeder(1), t.feeder(2)
    first.fill_with(constant(60))
    second.fill_with(constant(200))
    probe = t.probe()
    seen = probe.wait_block(constant(200))
    t.server.pactl("set-default-source", "fifo_src")
    changed = time.monotonic()
    at = probe.wait_block(constant(60), after=seen, timeout=WAIT_S)
    took = probe.line(at)[0] - changed
    print(f"blocks from the new default {took:.2f} s after the change")
    assert not timing_bounds() or took < 1.0 + RESUME_S, f"the new default was heard only after {took:.2f} s"


def server_restarts(t):
    """The server is killed while recording and started again: the input says it lost the
    recording, starts again within two seconds of the server's return, and the first blocks
    fed after that come through whole."""
    t.server.start(1)
    feeder = t.feeder(1)
    probe = t.probe()
    start = probe.wait_word("started")
    feeder.feed(constant(30))
    probe.wait_block(constant(30), after=start)
    t.server.run("kill")
    lost = probe.wait_word("lost", after=start)
    t.server.run("restart")
    back = time.monotonic()
    again = probe.wait_word("started", after=lost)
    took = probe.line(again)[0] - back
    print(f"recording again {took:.2f} s after the server came back")
    assert not timing_bounds() or took < RESUME_S, f"recording started again only {took:.2f} s after the server came back"
    assert not [w for w in probe.words(lost, again) if w[0] == "block"], "blocks while nothing was recorded"
    feeder.feed(constant(31), constant(32))
    at = probe.wait_block(constant(31), after=again)
    probe.wait_block(constant(32), after=at)


def source_added_late(t):
    """No source at all at first: the input waits, and records once one is plugged in. (wine
    gives a process that started without a source a default input mixing 2-channel float at
    48,000 Hz, which the input records as it is and resamples: the source's sound is heard by
    its band, not byte for byte.)"""
    t.server.start(0)
    probe = t.probe(recording=False)
    probe.wait_word("open")
    # Until then the window would say why nothing is heard: there is no input.
    probe.wait_for("'cannot NoDevice'", lambda w: w == ["cannot", "NoDevice"])
    t.server.run("add-source", "1")
    plugged = time.monotonic()
    feeder = t.feeder(1)
    at = probe.wait_word("started")
    took = probe.line(at)[0] - plugged
    print(f"recording {took:.2f} s after the source came")
    assert not timing_bounds() or took < RESUME_S, f"recording started only {took:.2f} s after the source came"
    feeder.fill_with(tone(1000))
    probe.wait_blocks("blocks of 1000 Hz lighting band 9", lambda words: loudest_band(words) == 9, STEADY_BLOCKS,
                      after=at)


def first_packet_late(t):
    """An input whose first sound comes three seconds after the stream opened (a Bluetooth
    headset switching profiles, a USB microphone waking up): it records, without the stream
    being taken as dead and made anew meanwhile."""
    t.server.start(1)
    probe = t.probe()  # recording: the stream is open, and the source sends nothing yet
    opened = probe.wait_word("started")
    # The wait is the case itself: the source stays silent for three seconds.
    time.sleep(3)
    feeder = t.feeder(1)
    feeder.feed(constant(77), constant(78))
    at = probe.wait_block(constant(77), after=opened)
    probe.wait_block(constant(78), after=at)
    reopened = [w for w in probe.words(opened + 1, at) if w[:1] in (["lost"], ["started"])]
    assert not reopened, f"the stream was given up before its first packet: {reopened}"


def never_delivers(t):
    """An input that never sends anything: it is given up after the first packet's wait and
    asked again on the backoff, never every second or faster."""
    t.server.start(1)
    probe = t.probe()
    start = probe.wait_word("started")
    # The interval watched is the measure: an input remade every second would show eleven
    # losses in it.
    time.sleep(12)
    words = probe.words(start, len(probe.lines))
    losses = sum(1 for w in words if w[:1] == ["lost"])
    print(f"{losses} losses in 12 s of an input that sends nothing")
    assert losses >= 1, "an input that sends nothing was never given up"
    assert losses <= 3, f"{losses} losses in 12 s: the input is remade too often"
    assert not [w for w in words if w[:1] == ["block"]], "blocks from an input that sends nothing"


def playback_unsupported(t):
    """What is played, under wine: its driver accepts a loopback stream on the default output
    and then refuses to capture from it. The input says so and keeps asking on its backoff,
    without a loop that burns the processor, and never claims to record."""
    t.server.start(1, sinks=1)
    expect_unsupported(t.probe(recording=False, args=["--playback"], env=RETRY_LOG))


def program_unsupported(t):
    """One program's sound, under wine: wine has no process loopback (nor the session list
    that finds a program's process), so a program chosen is refused as unsupported, and asked
    again on the backoff without a loop that burns the processor, never claiming to record."""
    t.server.start(1, sinks=1)
    expect_unsupported(t.probe(recording=False, args=["--source", "program:player"], env=RETRY_LOG))


def expect_unsupported(probe):
    """The reason is told once, and the input asks again on the backoff: each wait twice the
    one before up to the longest, each attempt no sooner than its wait; and between attempts
    the processor is left alone (no loop spins without attempting)."""
    probe.wait_for("'cannot PlaybackUnsupported'", lambda w: w == ["cannot", "PlaybackUnsupported"])
    before = probe.processor_ms()
    start = time.monotonic()
    retries = probe.wait_retries(RETRIES)
    used = probe.processor_ms() - before
    took = time.monotonic() - start
    print(f"retries (s, wait ms): {retries}")
    print(f"{used} ms of processor time in {took:.1f} s of retrying ({before} ms before, wine's start included)")
    waits = [wait for _, wait in retries]
    longest = max(waits)
    assert waits[0] < longest and waits.count(longest) > 1, f"the waits do not grow to a longest: {waits}"
    assert all(b == min(2 * a, longest) for a, b in zip(waits, waits[1:])), f"the waits do not double: {waits}"
    gaps = [round((b - a) * 1000) for (a, _), (b, _) in zip(retries, retries[1:])]
    early = [(gap, wait) for gap, wait in zip(gaps, waits) if gap < wait - 2]  # the log's clock counts whole ms
    assert not early, f"attempts came before their wait was over (gap ms, wait ms): {early}"
    assert used < 0.25 * took * 1000, f"{used} ms of processor time in {took:.1f} s: a fast loop"
    words = probe.words(0, len(probe.lines))
    assert not [w for w in words if w[:1] in (["started"], ["block"])], "it claims to record"
    told = [w for w in words if w[:1] == ["cannot"]]
    assert told == [["cannot", "PlaybackUnsupported"]], f"the reason was not told once: {told}"


def lists_the_devices(t):
    """What wine offers: every pipe source as an input and every null sink as an output, each
    under its description and with an id of its own, besides wine's own default entries; no
    program, and words for why."""
    t.server.start(2, sinks=2)
    listing = t.listing()
    sources, sinks = t.server.descriptions("sources"), t.server.descriptions("sinks")
    pipes = [sources[f"fifo_src{n}" if n > 1 else "fifo_src"] for n in (1, 2)]
    assert len(set(pipes)) == 2, f"the pipe sources are not told apart: {pipes}"
    inputs = [shown for kind, _, shown in listing.sources if kind == "input"]
    outputs = [shown for kind, _, shown in listing.sources if kind == "output"]
    for description in pipes:
        assert inputs.count(description) == 1, f"input {description!r} listed {inputs.count(description)} times"
    nulls = [sinks[name] for name in ("out", "out2")]
    for description in set(nulls):
        assert outputs.count(description) == nulls.count(description), \
            f"outputs {outputs} do not hold the null sinks {nulls}"
    ids = [name for _, name, _ in listing.sources]
    assert len(ids) == len(set(ids)), f"two sources share an id: {ids}"
    assert not [kind for kind, _, _ in listing.sources if kind == "program"], "wine lists programs"
    if not wine_lists_sessions():
        assert listing.missing, "no words for why no program is offered"


CHOSEN_SOUND = constant(60)    # what the input chosen by name is fed
DEFAULT_SOUND = constant(200)  # what the server's default input is fed


def recording_the_chosen_input(t):
    """Two pipe sources, the first fed CHOSEN_SOUND, the second (the server's default)
    DEFAULT_SOUND, and a probe recording the first, chosen by its id, once it is heard."""
    t.server.start(2)  # fifo_src2 is the default
    chosen = t.source_id("input", t.server.descriptions("sources")["fifo_src"])
    first, second = t.feeder(1), t.feeder(2)
    first.fill_with(CHOSEN_SOUND)
    second.fill_with(DEFAULT_SOUND)
    named = t.probe(args=["--source", f"input:{chosen}"])
    named.wait_block(CHOSEN_SOUND)
    return named


def records_the_chosen_input(t):
    """An input chosen by its id is recorded, not the default. A second probe that follows the
    default hears the default's sound, so the chosen input's recording could have heard it
    too; it does not."""
    named = recording_the_chosen_input(t)
    following = t.probe()
    following.wait_block(DEFAULT_SOUND)
    later = named.wait_block(CHOSEN_SOUND, after=len(named.lines))
    heard = {words[2] for words in named.words(0, later + 1) if words[:1] == ["block"]}
    assert fnv1a(DEFAULT_SOUND) not in heard, "the chosen input's recording heard the default"


def chosen_input_unplugged_and_back(t):
    """An input chosen by its id that is unplugged is told as no device and waited for: the
    default, which a second probe hears all the while, is not recorded in its place. Plugged
    in again, it is recorded again within two seconds."""
    named = recording_the_chosen_input(t)
    t.server.remove_source(1)
    gone = named.wait_for("'cannot NoDevice'", lambda w: w == ["cannot", "NoDevice"])
    following = t.probe()
    following.wait_block(DEFAULT_SOUND)
    t.server.run("add-source", "1")
    t.server.pactl("set-default-source", "fifo_src2")  # the chosen input is back, not the default
    back = time.monotonic()
    again = named.wait_word("started", after=gone)
    took = named.line(again)[0] - back
    print(f"recording again {took:.2f} s after the input came back")
    assert not timing_bounds() or took < RESUME_S, f"recording started again only {took:.2f} s after the input came back"
    last = named.wait_block(CHOSEN_SOUND, after=again)
    heard = {words[2] for words in named.words(0, last + 1) if words[:1] == ["block"]}
    assert fnv1a(DEFAULT_SOUND) not in heard, "the default was recorded in the chosen input's place"


# A tone of 1 kHz repeats every 441 samples (ten periods), so a block of it can start at one of
# 441 places: every block recorded of it, wherever the recording's blocks fall, is one of these.
TONE_HZ = 1000
TONE_PERIOD = 441


def tone_phases():
    """The 441 blocks a steady 1 kHz tone can give, by their FNV-1a hash: hash -> offset."""
    stream = tone(TONE_HZ) * 2
    return {fnv1a(stream[k:k + BLOCK]): k for k in range(TONE_PERIOD)}


def linux_levels_of(blocks):
    """The levels the Linux analyser gives each block, as lists."""
    done = subprocess.run([linux_analyzer(), "--raw", "-"], input=b"".join(blocks), capture_output=True, check=True)
    return [[int(x) for x in line.split()] for line in done.stdout.decode().splitlines()]


def linux_analyzer():
    path = os.environ.get("TESSARIL_LINUX_ANALYZER", "")
    if not os.access(path, os.X_OK):
        raise AssertionError(f"the Linux analyser is not built at {path!r}: scripts/build.sh builds it, and "
                             "these cases compare what wine records with what Linux records")
    return path


class LinuxLevels:
    """The Linux analyser recording live from the same server (--live ARGS), its levels
    collected as they come."""

    def __init__(self, env, *args):
        self.rows, self.cond = [], threading.Condition()
        self.process = subprocess.Popen([linux_analyzer(), "--live", *args], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self.cond:
                self.rows.append([int(x) for x in line.split()])
                self.cond.notify_all()

    def wait_rows(self, what, predicate, count, timeout=WAIT_S):
        """Waits for `count` rows in a row that satisfy predicate; returns them."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                run = []
                for row in self.rows:
                    run = run + [row] if predicate(row) else []
                    if len(run) == count:
                        return run
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    raise AssertionError(f"the Linux analyser gave no {count} rows of {what}: {self.rows[-3:]}")
                self.cond.wait(left)

    def stop(self):
        self.process.terminate()
        self.process.wait()


def silent(words):
    return words[:1] == ["block"] and words[2] == fnv1a(SILENCE)


def loudest_is(band):
    return lambda words: words[:1] == ["block"] and loudest_band(words) == band


def playback_exact(t):
    """What is played on the default output, recorded through loopback: silence block after
    block while nothing plays; then what plays byte for byte: constant sound as played, and a
    1 kHz tone as one of the blocks the tone can give, lighting its own band, with the levels
    the Linux analyser gives those bytes. The Linux analyser recording the same output's
    monitor gets the tone byte for byte too, so where the two show other levels it is only
    where their blocks begin; and silence again once the player stops."""
    t.server.start(1, sinks=1)
    probe = t.probe(args=["--playback"])
    at = probe.wait_blocks("blocks of silence while nothing plays", silent, QUIET_BLOCKS)
    linux = t.linux_levels("--playback")
    player = t.player("out")
    player.feed(*[constant(200)] * 5)
    player.fill_with(tone(TONE_HZ))
    at = probe.wait_block(constant(200), after=at)
    # The block where the constant gives way to the tone holds some of each; after it, every
    # block is the tone as played, or the wait runs out.
    phases = tone_phases()
    at = probe.wait_blocks("blocks of the 1 kHz tone as played", lambda w: w[:1] == ["block"] and w[2] in phases,
                           STEADY_BLOCKS, after=at)
    offsets = sorted(phases.values())
    expected = dict(zip(offsets, linux_levels_of([(tone(TONE_HZ) * 2)[k:k + BLOCK] for k in offsets])))
    for words in probe.words(at - STEADY_BLOCKS + 1, at + 1):
        offset = phases[words[2]]
        assert loudest_band(words) == 9, f"the tone does not light its own band: {words}"
        assert levels(words) == expected[offset], \
            f"levels {levels(words)} where Linux gives {expected[offset]} for the same block"
    offset = phases[probe.line(at)[1][2]]
    print(f"loopback: the tone byte for byte, its blocks starting {offset} samples into its period: "
          f"{' '.join(map(str, expected[offset]))}")
    heard = linux.wait_rows("1 kHz", lambda row: row.index(max(row)) == 8, STEADY_BLOCKS)
    known = [row for row in expected.values()]
    assert all(row in known for row in heard), f"the monitor's tone on Linux is not the tone as played: {heard}"
    print(f"the monitor on Linux: {' '.join(map(str, heard[-1]))}")
    linux.stop()
    player.stop()
    probe.wait_blocks("blocks of silence once nothing plays", silent, QUIET_BLOCKS, after=at)


def recording_the_chosen_output(t):
    """Two outputs, the first playing CHOSEN_SOUND, the second (the default) DEFAULT_SOUND, and a
    probe recording the first, chosen by its id, once it is heard."""
    t.server.start(1, sinks=2)  # out2 is the default
    chosen = t.source_id("output", t.server.descriptions("sinks")["out"])
    t.player("out").fill_with(CHOSEN_SOUND)
    t.player("out2").fill_with(DEFAULT_SOUND)
    named = t.probe(args=["--source", f"output:{chosen}"])
    named.wait_block(CHOSEN_SOUND)
    return named


def records_the_chosen_output(t):
    """An output chosen by its id is recorded, not the default one, which a second probe
    recording what is played hears all the while."""
    named = recording_the_chosen_output(t)
    following = t.probe(args=["--playback"])
    following.wait_block(DEFAULT_SOUND)
    later = named.wait_block(CHOSEN_SOUND, after=len(named.lines))
    heard = {words[2] for words in named.words(0, later + 1) if words[:1] == ["block"]}
    assert fnv1a(DEFAULT_SOUND) not in heard, "the chosen output's recording heard the default"


CASES = {
    **{f"format.{step}.{rate}": forced_format(step, rate) for step in FORMAT_STEPS for rate in (RATE, 48000)},
    "exactBlocks": exact_blocks,
    "followsTheDefaultSource": follows_the_default_source,
    "serverRestarts": server_restarts,
    "sourceAddedLate": source_added_late,
    "playbackUnsupported": without_playback(playback_unsupported),
    "playbackExact": with_playback(playback_exact),
    "recordsTheChosenOutput": with_playback(records_the_chosen_output),
    "firstPacketLate": first_packet_late,
    "neverDelivers": never_delivers,
    "listsTheDevices": lists_the_devices,
    "recordsTheChosenInput": records_the_chosen_input,
    "chosenInputUnpluggedAndBack": chosen_input_unplugged_and_back,
    "programUnsupported": without_sessions(program_unsupported),
}


class Listing:
    """What the probe's --list printed: (kind, name, shown) a source, and why a kind is missing."""

    def __init__(self, text):
        self.sources, self.missing, self.reachable = [], "", True
        for line in text.splitlines():
            fields = line.split("\t")
            if fields[0] == "missing":
                self.missing = fields[1]
            elif fields[0] == "unreachable":
                self.reachable = False
            elif len(fields) == 3:
                self.sources.append(tuple(fields))


class Test:
    def __init__(self, wine_run, exe, script):
        self.wine_run, self.exe = wine_run, exe
        self.dir = tempfile.mkdtemp(prefix="tessaril-wasapi-", dir="/tmp")
        self.server = Server(script, os.path.join(self.dir, "snd"))
        self.feeders, self.probes, self.linux = [], [], []

    def feeder(self, n, rate=RATE):
        feeder = Feeder(self.server.fifo(n), self.server, rate)
        feeder.start()
        self.feeders.append(feeder)
        return feeder

    def player(self, sink):
        player = Player(self.server, sink)
        player.start()
        self.feeders.append(player)
        return player

    def linux_levels(self, *args):
        linux = LinuxLevels(self.server.env(), *args)
        self.linux.append(linux)
        return linux

    def probe(self, recording=True, args=(), env=None):
        """The probe, started; with recording (a source is there to record from), once it
        has said so. wine picks its audio driver once, as a process starts: a process that
        did not reach the server then (a loaded machine) takes wine's ALSA driver, which has
        no device here, and never records (see without_pulse_driver); and wine may refuse the
        window a thread's event loop needs (without_thread_window). Such a probe is ended and a
        second one started, saying so, once; the input's own retries cannot help it.
        A probe that does not record for any other reason fails the case with its output."""
        for attempt in (1, 2):
            errors = os.path.join(self.dir, f"probe{len(self.probes) + 1}.err")
            probe = Probe(self.wine_run, self.exe, {**self.server.env(), **(env or {})}, errors, args)
            self.probes.append(probe)
            if not recording:
                return probe
            try:
                probe.wait_word("started", timeout=STARTUP_S)
                return probe
            except AssertionError as failure:
                said = f"{failure}; the probe said {probe.tail()}; its errors: {probe.error_tail()!r}"
                if attempt == 2 or not (without_pulse_driver(probe) or without_thread_window(probe)):
                    raise AssertionError(said) from None
                print(f"the probe started without what wine owes it ({said}); starting it again")
                probe.stop()

    def listing(self):
        """What the probe lists, under wine with the server's environment."""
        done = subprocess.run([self.wine_run, self.exe, "--list"], env=self.server.env(), capture_output=True,
                              text=True, timeout=WAIT_S * 2)
        print(done.stdout, end="")
        assert done.returncode == 0, f"--list failed ({done.returncode}): {done.stderr[-2000:]}"
        return Listing(done.stdout)

    def source_id(self, kind, shown):
        """The id of the one source of `kind` (input, output) listed as `shown`."""
        ids = [name for listed, name, seen in self.listing().sources if listed == kind and seen == shown]
        assert len(ids) == 1, f"{len(ids)} {kind}s listed as {shown!r}"
        return ids[0]

    def close(self):
        for feeder in self.feeders:
            feeder.stopped = True
        for linux in self.linux:
            linux.stop()
        for probe in self.probes:
            probe.stop()
        subprocess.run([self.server.script, "stop", self.server.dir], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        shutil.rmtree(self.dir, ignore_errors=True)


def main():
    case, wine_run, exe, script = sys.argv[1:5]
    test = Test(wine_run, exe, script)
    try:
        CASES[case](test)
    except Skip as reason:
        print(f"SKIP {case}: {reason}")
        return SKIPPED
    except AssertionError as failure:
        print(f"FAIL {case}: {failure}", file=sys.stderr)
        return 1
    finally:
        test.close()
    print(f"PASS {case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
