#!/usr/bin/python3
"""What the running program costs on X11 and on Wayland, with the display server's work:
each platform in a private session of its own (Xvfb, or a headless weston), the same
private sound server source fed with changing test sound in real time, so every meter keeps
moving. Prints, per platform, the program's and the display server's share of one core and
their sum.

  bench/display-cost.py [--seconds S] [--runs N] [PROGRAM [MAKE_SOUND]]

The disclaimer is answered through the accessibility bus (headless weston has no input
devices); accessibility is then switched off for the measurement, as on a desktop without
a screen reader. Defaults: build/app/tessaril, build/tests/support/tessaril_make_sound,
30 s, one run.
"""

import argparse
import os
import subprocess
import sys
import time

repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(repo, "tests", "app"))
from desktop_session import Session  # noqa: E402

SETTLE_S = 3  # the logs fill and the meters start moving before measuring


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def measure(platform, args):
    with Session(platform, os.path.join(repo, "scripts", "sound-server.sh")) as session:
        del session.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"]
        session.set_accessibility(True)
        program, _ = session.open_program(args.program)
        session.wait_recording()
        session.set_accessibility(False)
        session.feed(args.make_sound, "--varying", "--pace", "--forever")
        time.sleep(SETTLE_S)

        display = dict(session.processes)["xvfb" if platform == "xcb" else "weston"]
        hz = os.sysconf("SC_CLK_TCK")
        start = time.monotonic()
        p0, d0 = cpu_ticks(program.pid), cpu_ticks(display.pid)
        time.sleep(args.seconds)
        p1, d1 = cpu_ticks(program.pid), cpu_ticks(display.pid)
        elapsed = time.monotonic() - start
        share = lambda ticks: 100.0 * ticks / hz / elapsed  # noqa: E731
        return share(p1 - p0), share(d1 - d0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--platform", choices=("xcb", "wayland"), help=argparse.SUPPRESS)
    parser.add_argument("program", nargs="?", default=os.path.join(repo, "build", "app", "tessaril"))
    parser.add_argument("make_sound", nargs="?",
                        default=os.path.join(repo, "build", "tests", "support", "tessaril_make_sound"))
    args = parser.parse_args()
    if args.platform:
        # One platform in a process of its own: the accessibility client stays on the bus of
        # the session it first met.
        print(*measure(args.platform, args))
        return

    print(f"{'run':>3}  {'platform':<8} {'program':>8} {'display':>8} {'whole':>8}   (% of one core, {args.seconds:g} s)")
    for run in range(1, args.runs + 1):
        for platform, server in (("xcb", "Xvfb"), ("wayland", "weston")):
            done = subprocess.run([sys.executable, __file__, "--platform", platform, "--seconds", str(args.seconds),
                                   args.program, args.make_sound], capture_output=True, text=True)
            if done.returncode != 0:
                sys.exit(f"display-cost.py: the {platform} run failed:\n{done.stderr}")
            program, display = map(float, done.stdout.split())
            print(f"{run:>3}  {platform:<8} {program:7.2f}% {display:7.2f}% {program + display:7.2f}%   display: {server}")


if __name__ == "__main__":
    main()
