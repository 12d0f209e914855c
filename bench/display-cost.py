#!/usr/bin/python3
"""What the running program costs on X11 and on Wayland, with the display server's work:
each platform in a private session of its own (Xvfb, or a headless weston), the same
private sound server source fed with changing test sound in real time, so every meter keeps
moving. Prints, per platform and scale, the program's and the display server's share of one
core and their sum, and on Wayland the buffers the program commits a second (counted in a
session of its own with libwayland's protocol log, which would skew the processor figures).
At scale 2 weston scales its output and Qt draws at twice the size; on X11 Qt is asked to
(QT_SCALE_FACTOR), as X11 desktops do.

  bench/display-cost.py [--seconds S] [--runs N] [--scales 1 2] [PROGRAM [MAKE_SOUND]]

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
COUNT_S = 10  # seconds of protocol log in which commits are counted


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def running_session(platform, args, env=None):
    """A session with the program recording the fed test sound, its logs filled."""
    session = Session(platform, os.path.join(repo, "scripts", "sound-server.sh"), scale=args.scale).start()
    try:
        del session.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"]
        session.env.update(env or {})
        session.set_accessibility(True)
        program, _ = session.open_program(args.program)
        session.wait_recording()
        session.set_accessibility(False)
        session.feed(args.make_sound, "--varying", "--pace", "--forever")
        time.sleep(SETTLE_S)
        return session, program
    except BaseException:
        session.stop()
        raise


def count_commits(args):
    """Buffers the program commits to its Wayland surfaces a second."""
    session, _ = running_session("wayland", args, env={"WAYLAND_DEBUG": "client"})
    try:
        log = os.path.join(session.dir, "program.log")
        commits = lambda: sum(1 for line in open(log, errors="replace")  # noqa: E731
                              if "-> wl_surface@" in line and ".commit()" in line)
        before, start = commits(), time.monotonic()
        time.sleep(COUNT_S)
        return (commits() - before) / (time.monotonic() - start)
    finally:
        session.stop()


def measure(platform, args):
    session, program = running_session(platform, args)
    try:
        display = dict(session.processes)["xvfb" if platform == "xcb" else "weston"]
        hz = os.sysconf("SC_CLK_TCK")
        start = time.monotonic()
        p0, d0 = cpu_ticks(program.pid), cpu_ticks(display.pid)
        time.sleep(args.seconds)
        p1, d1 = cpu_ticks(program.pid), cpu_ticks(display.pid)
        elapsed = time.monotonic() - start
        share = lambda ticks: 100.0 * ticks / hz / elapsed  # noqa: E731
        return share(p1 - p0), share(d1 - d0)
    finally:
        session.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--scales", type=int, nargs="+", default=[1, 2])
    parser.add_argument("--platform", choices=("xcb", "wayland", "commits"), help=argparse.SUPPRESS)
    parser.add_argument("--scale", type=int, default=1, help=argparse.SUPPRESS)
    parser.add_argument("program", nargs="?", default=os.path.join(repo, "build", "app", "tessaril"))
    parser.add_argument("make_sound", nargs="?",
                        default=os.path.join(repo, "build", "tests", "support", "tessaril_make_sound"))
    args = parser.parse_args()
    if args.platform:
        # One session in a process of its own: the accessibility client stays on the bus of
        # the session it first met.
        print(count_commits(args) if args.platform == "commits" else " ".join(map(str, measure(args.platform, args))))
        return

    def child(platform, scale):
        done = subprocess.run([sys.executable, __file__, "--platform", platform, "--scale", str(scale),
                               "--seconds", str(args.seconds), args.program, args.make_sound],
                              capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"display-cost.py: the {platform} run at scale {scale} failed:\n{done.stderr}")
        return list(map(float, done.stdout.split()))

    print(f"{'run':>3} {'scale':>5}  {'platform':<8} {'program':>8} {'display':>8} {'whole':>8} {'commits/s':>10}"
          f"   (% of one core, {args.seconds:g} s)")
    for run in range(1, args.runs + 1):
        for scale in args.scales:
            whole = {}
            for platform, server in (("xcb", "Xvfb"), ("wayland", "weston")):
                program, display = child(platform, scale)
                whole[platform] = program + display
                commits = f"{child('commits', scale)[0]:10.1f}" if platform == "wayland" else f"{'-':>10}"
                print(f"{run:>3} {scale:>5}  {platform:<8} {program:7.2f}% {display:7.2f}% {whole[platform]:7.2f}%"
                      f" {commits}   display: {server}", flush=True)
            print(f"{run:>3} {scale:>5}  Wayland / X11 whole: {whole['wayland'] / whole['xcb']:.2f}", flush=True)


if __name__ == "__main__":
    main()
