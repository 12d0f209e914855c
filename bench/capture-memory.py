#!/usr/bin/python3
"""Resident memory of the running program over a long run through the real capture path:
a private X11 session and PulseAudio server, sound fed into the pipe source faster than
real time (paced, so the program keeps up and every block reaches the logs), the memory
sampled as it goes. Prints the curve (blocks fed, resident MB) and whether it levelled off
once the logs were full.

  bench/capture-memory.py [--blocks N] [--speed X] [--every S] [PROGRAM [MAKE_SOUND]]

Defaults: 100,000 blocks at 20 times real time (about 8 minutes), a sample every 20 s.
"""

import argparse
import os
import sys
import time

repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(repo, "tests", "app"))
from desktop_session import Session  # noqa: E402

FULL_LOGS = 6000  # blocks after which every log holds its most lines


def resident_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--blocks", type=int, default=100000)
    parser.add_argument("--speed", type=float, default=20)
    parser.add_argument("--every", type=float, default=20)
    parser.add_argument("program", nargs="?", default=os.path.join(repo, "build", "app", "tessaril"))
    parser.add_argument("make_sound", nargs="?",
                        default=os.path.join(repo, "build", "tests", "support", "tessaril_make_sound"))
    args = parser.parse_args()

    with Session("xcb", os.path.join(repo, "scripts", "sound-server.sh")) as session:
        del session.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"]
        session.set_accessibility(True)
        program, _ = session.open_program(args.program)
        session.wait_recording()
        session.set_accessibility(False)

        feeder = session.feed(args.make_sound, "--varying", "--blocks", str(args.blocks), "--speed", str(args.speed))
        start = time.monotonic()
        curve = []
        print(f"{'blocks':>8} {'resident MB':>12}")
        while True:
            done = feeder.poll() is not None
            blocks = min(args.blocks, int((time.monotonic() - start) * 10 * args.speed))
            if program.poll() is not None:
                sys.exit("the program ended: " + session.log("program"))
            curve.append((args.blocks if done else blocks, resident_mb(program.pid)))
            print(f"{curve[-1][0]:>8} {curve[-1][1]:>12.1f}", flush=True)
            if done:
                break
            time.sleep(args.every)
        time.sleep(2)  # the last blocks reach the logs
        curve.append((args.blocks, resident_mb(program.pid)))
        peak = 0.0
        with open(f"/proc/{program.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    peak = int(line.split()[1]) / 1024

    full = [mb for blocks, mb in curve if blocks >= FULL_LOGS * 2]
    if len(full) >= 2:
        half = full[len(full) // 2:]
        print(f"once the logs were full: {min(full):.1f}..{max(full):.1f} MB; "
              f"last half of the run {min(half):.1f}..{max(half):.1f} MB; peak {peak:.1f} MB")


if __name__ == "__main__":
    main()
