#!/usr/bin/python3
"""How long sound takes to show: from the moment the last byte of a block enters the sound
server to its line in the logs, and to the first step of a meter. The program runs in a
private X11 session with a private PulseAudio server; single blocks are written into the
pipe source at rest, alternately full positive swing and silence, so both the logs and the
meters of the high bands change with every block. The times are taken from the program's
accessibility events (a log's new line, a meter's value), which are sent as the change
happens; their delivery over D-Bus adds well under a millisecond.

  bench/latency.py [--blocks N] [PROGRAM]
"""

import argparse
import os
import statistics
import sys
import time

repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(repo, "tests", "app"))
from desktop_session import Session  # noqa: E402

BLOCK = 4410
REST_S = 0.6  # between blocks: the meters settle and their announcements are due again


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--blocks", type=int, default=30)
    parser.add_argument("program", nargs="?", default=os.path.join(repo, "build", "app", "tessaril"))
    args = parser.parse_args()

    with Session("xcb", os.path.join(repo, "scripts", "sound-server.sh")) as session:
        import pyatspi
        from gi.repository import GLib

        program, _ = session.open_program(args.program)
        session.wait_recording()
        fifo = os.open(session.fifo, os.O_WRONLY)

        sent = [None]
        logs, meters = [], []
        first = {}

        def listener(event):
            now = time.monotonic()
            if sent[0] is None:
                return
            kind = "log" if event.type.startswith("object:text-changed:insert") else (
                "meter" if event.type.startswith("object:property-change:accessible-value") else None)
            if kind and kind not in first:
                first[kind] = now - sent[0]

        pyatspi.Registry.registerEventListener(listener, "object:text-changed:insert",
                                               "object:property-change:accessible-value")
        count = [0]

        def next_block():
            if sent[0] is not None:
                if "log" in first:
                    logs.append(first["log"])
                if "meter" in first:
                    meters.append(first["meter"])
            if count[0] == args.blocks:
                pyatspi.Registry.stop()
                return False
            first.clear()
            value = 255 if count[0] % 2 == 0 else 128
            os.write(fifo, bytes([value]) * BLOCK)
            sent[0] = time.monotonic()
            count[0] += 1
            return True

        GLib.timeout_add(int(REST_S * 1000), next_block)
        pyatspi.Registry.start()
        os.close(fifo)

    def line(name, values):
        ms = [v * 1000 for v in values]
        return (f"{name}: {len(ms)} of {args.blocks} blocks, mean {statistics.mean(ms):.1f} ms, "
                f"median {statistics.median(ms):.1f} ms, worst {max(ms):.1f} ms")

    print(line("block end to its log line", logs))
    print(line("block end to a meter's first step", meters))


if __name__ == "__main__":
    main()
