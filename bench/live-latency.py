#!/usr/bin/python3
"""How long tessaril-analyze --live takes to print a block: from the moment the last byte of
a block enters the sound server (written into a private PulseAudio's pipe source) to its line
on the printer's standard output. Single blocks are written at rest, alternately full
positive swing and silence; the median, the 90th percentile and the worst are reported.

  bench/live-latency.py [--blocks N] [ANALYZE]
"""

import argparse
import os
import select
import statistics
import subprocess
import sys
import tempfile
import time

repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BLOCK = 4410
REST_S = 0.3


def environment(folder):
    env = dict(os.environ)
    with open(os.path.join(folder, "env")) as f:
        for line in f:
            if line.startswith("export "):
                key, _, value = line[len("export "):].strip().partition("=")
                env[key] = value.strip("'\"")
    return env


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--blocks", type=int, default=40)
    parser.add_argument("analyze", nargs="?", default=os.path.join(repo, "build", "tools", "tessaril-analyze"))
    args = parser.parse_args()
    script = os.path.join(repo, "scripts", "sound-server.sh")
    with tempfile.TemporaryDirectory(prefix="tessaril-latency-") as folder:
        server = os.path.join(folder, "server")
        subprocess.run([script, "start", server], check=True, stdout=subprocess.DEVNULL)
        try:
            live = subprocess.Popen([args.analyze, "--live"], env=environment(server), stdout=subprocess.PIPE)
            subprocess.run([script, "wait-recording", server], check=True, stdout=subprocess.DEVNULL)
            fifo = os.open(os.path.join(server, "src.fifo"), os.O_WRONLY)
            times = []
            for n in range(args.blocks):
                os.write(fifo, bytes([255 if n % 2 == 0 else 128]) * BLOCK)
                written = time.monotonic()
                ready, _, _ = select.select([live.stdout], [], [], 5)
                if not ready:
                    sys.exit(f"no line for block {n}")
                live.stdout.readline()
                times.append((time.monotonic() - written) * 1000)
                time.sleep(REST_S)
            os.close(fifo)
            live.terminate()
            live.wait()
        finally:
            subprocess.run([script, "stop", server], stdout=subprocess.DEVNULL)
    times.sort()
    print(f"{len(times)} blocks: median {statistics.median(times):.1f} ms, "
          f"90th percentile {times[int(len(times) * 0.9) - 1]:.1f} ms, worst {times[-1]:.1f} ms")


if __name__ == "__main__":
    main()
