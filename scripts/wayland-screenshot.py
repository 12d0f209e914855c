#!/usr/bin/python3
"""Takes a screenshot of Tessaril at work on Wayland: a private headless weston (at the
given output scale), a private sound server fed with changing test sound, the disclaimer
answered through the accessibility bus (headless weston has no input devices), a few
seconds of meters and logs.

  scripts/wayland-screenshot.py [--scale N] [--seconds S] [--out FILE] [PROGRAM [MAKE_SOUND]]

PROGRAM defaults to build/app/tessaril, MAKE_SOUND to build/tests/support/tessaril_make_sound;
nothing is built here. The picture goes to FILE, by default wayland-Nx.png in the build
folder. Needs weston, qt6-wayland, at-spi2-core and python3-pyatspi (scripts/setup.sh --test).
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import time

repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(repo, "tests", "app"))
from desktop_session import Session, wait_for  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--scale", type=int, default=2)
    parser.add_argument("--seconds", type=float, default=4)
    parser.add_argument("--out")
    parser.add_argument("program", nargs="?", default=os.path.join(repo, "build", "app", "tessaril"))
    parser.add_argument("make_sound", nargs="?",
                        default=os.path.join(repo, "build", "tests", "support", "tessaril_make_sound"))
    args = parser.parse_args()
    out = os.path.abspath(args.out or os.path.join(repo, "build", f"wayland-{args.scale}x.png"))

    with Session("wayland", os.path.join(repo, "scripts", "sound-server.sh"), scale=args.scale) as session:
        program, _ = session.open_program(args.program)
        session.wait_recording()
        session.feed(args.make_sound, "--varying", "--pace", "--forever")
        time.sleep(args.seconds)  # a few seconds of sound in the logs: a picture, not a test

        shots = os.path.join(session.dir, "shots")
        os.makedirs(shots)
        subprocess.run(["weston-screenshooter"], cwd=shots, env=session.env, check=True, timeout=30)
        taken = wait_for(lambda: glob.glob(os.path.join(shots, "*.png")), "the screenshot")
        shutil.copy(taken[0], out)
    print(out)


if __name__ == "__main__":
    main()
