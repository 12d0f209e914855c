#!/usr/bin/python3
"""What the running program costs on X11 and on Wayland, with the display server's work:
each platform in a private session of its own (Xvfb, or a headless weston), the same
private sound server source fed with changing test sound in real time, so every meter keeps
moving. Prints, per platform and scale, the program's and the display server's share of one
core and their sum (the whole); the floor beside it, measured the same way (the floor window
of bench/cost.sh, tessaril-floor, and its display server, plus the program's own sound
thread: what the logs and taking the sound in cost before any meter is
drawn), and the whole over that floor; and on Wayland the buffers the program commits a
second (counted in a session of its own with libwayland's protocol log, which would skew the
processor figures). At scale 2 weston scales its output and Qt draws at twice the size; on
X11 Qt is asked to (QT_SCALE_FACTOR), as X11 desktops do.

Out of sight, over the same seconds: the program in a session of its own on each platform
with its window out of sight, on X11 unmapped (Qt then has it not exposed, as when it is
minimised), on Wayland on a weston that has blanked its screen (idle, it asks its windows for
no frames, and Qt has them not exposed), beside the program with no display work at all
(tessaril-nodisplay: the same sound input, analysis and log appends, nothing shown, no
display server); the ratios are the whole out of sight over that and over the whole in sight.

  bench/display-cost.py [--seconds S] [--runs N] [--scales 1 2] [--floor FLOOR]
                        [--before PROGRAM] [--nodisplay NODISPLAY] [--perf DIR]
                        [PROGRAM [MAKE_SOUND]]

All sessions of a run and scale (X11 and Wayland, the floor on each, and with --before an
earlier build of the program on each) are set up side by side and measured over the same
seconds: on a shared machine what other tenants take then falls on all of them alike, and the
ratios of one run hold where figures from runs minutes apart can differ by half.

With --perf, no shares are measured: the program and its display server are profiled with perf
on each platform and scale instead, over the same seconds (DIR/<platform>-<scale>.data and
DIR/<platform>-<scale>-server.data, call graphs from DWARF), and each profile is summed up: the
processor time of each thread and of the parts of a frame, and of the display server's parts
(on X11 its copies, which scrolls and flushes are, the images put, reading requests, waiting;
on Wayland its compositing).

The disclaimer is answered through the accessibility bus (headless weston has no input
devices); accessibility is then switched off for the measurement, as on a desktop without
a screen reader. Defaults: build/app/tessaril, build/tests/support/tessaril_make_sound,
build/bench/tessaril-floor (its columns left out if it is not built),
build/bench/tessaril-nodisplay (the out-of-sight ratio to it left out if it is not built),
30 s, one run.
"""

import argparse
import os
import subprocess
import sys
import time

repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(repo, "tests", "app"))
from desktop_session import Session, wait_for  # noqa: E402

# Before measuring: the meters start moving and the logs' scroll bars settle. A log's slider
# shrinks a pixel every few blocks for its first 25 s or so, and each time all twenty bars are
# repainted (Qt 6.4 hands each bar's tall fills to its thread pool); after that the bars stay
# as they are for as long as the program runs.
SETTLE_S = 30
COUNT_S = 10  # seconds of protocol log in which commits are counted
IDLE_S = 12  # headless weston (no input) blanks its screen this long after it started
# What Qt 6.4's Wayland plugin logs when its window gets no frame callback: not exposed.
NOT_EXPOSED_LOG = {"QT_LOGGING_RULES": "qt.qpa.wayland.backingstore.debug=true"}
NOT_EXPOSED_LINE = "window should now be inexposed"


# What a frame's parts are called in a profile (symbols of Qt 6.4 and of the program).
FRAME_PARTS = (
    ("paint passes", "QWidgetRepaintManager::paintAndFlush"),
    ("  Wayland buffer copy", "QtWaylandClient::QWaylandShmBackingStore::resize"),
    ("  logs painted", "BandLog::paintEvent"),
    ("  meters painted", "LevelMeter::paintEvent"),
    ("  handed to the server", "QWidgetRepaintManager::flush"),
    ("lines added to the logs", "BandLog::blockAdded"),
    ("meter ticks", "MeterMotion::catchUp"),
)


# What a display server's work is called in its profile (Xvfb's fb and mi layers, weston's).
SERVER_PARTS = {
    "xcb": (
        ("copies (CopyArea: scrolls, flushes)", "fbCopyArea"),
        ("  pixels moved", "pixman_blt"),
        ("images put (PutImage)", "fbPutZImage"),
        ("reading requests", "ReadRequestFromClient"),
        ("waiting for clients", "WaitForSomething"),
    ),
    "wayland": (
        ("compositing (pixman)", "pixman_image_composite32"),
    ),
}


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def thread_of(pid, name):
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                if f.read().strip() == name:
                    return f"{pid}/task/{task}"
        except OSError:
            pass
    return None


def running_session(platform, args, env=None, idle_time=0, program=None):
    """A session with the program recording the fed test sound, its logs filled."""
    session = Session(platform, os.path.join(repo, "scripts", "sound-server.sh"), scale=args.scale,
                      idle_time=idle_time).start()
    try:
        del session.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"]
        session.env.update(env or {})
        session.set_accessibility(True)
        program, _ = session.open_program(program or args.program)
        session.wait_recording()
        session.set_accessibility(False)
        session.feed(args.make_sound, "--varying", "--pace", "--forever")
        time.sleep(SETTLE_S)
        return session, program
    except BaseException:
        session.stop()
        raise


def buffer_traffic(log, start):
    """From libwayland's protocol log: the buffers committed after byte `start`, and the bytes
    Qt copied for them. Qt 6.4 paints a frame into a free buffer and first copies the whole
    of the buffer it committed last into it, unless it is the same one; a buffer stays busy
    (not free) until the server releases it, which weston's pixman renderer does at the next
    commit. So every commit of a buffer other than the surface's last costs a copy of it."""
    sizes, attached, last = {}, {}, {}
    commits = copied = 0
    with open(log, "rb") as f:
        position = 0
        for raw in f:
            line = raw.decode(errors="replace")
            counted = position >= start
            position += len(raw)
            if "-> " not in line:
                continue
            # Objects are wl_surface@12 up to libwayland 1.21 (Debian 12), wl_surface#12 after.
            call = line.split("-> ", 1)[1].strip().replace("#", "@")
            target, _, rest = call.partition(".")
            if rest.startswith("create_buffer(new id "):
                fields = [field.strip() for field in rest[len("create_buffer(new id "):-1].split(",")]
                sizes[fields[0]] = int(fields[3]) * int(fields[4])  # height * stride
            elif rest.startswith("attach(") and target.startswith("wl_surface@"):
                attached[target] = rest[len("attach("):].split(",")[0]
            elif rest == "commit()" and target in attached:
                buffer = attached.pop(target)
                if counted:
                    commits += 1
                    if last.get(target) not in (None, buffer) and sizes.get(buffer) == sizes.get(last[target]):
                        copied += sizes.get(buffer, 0)
                last[target] = buffer
    return commits, copied


def count_commits(args):
    """Buffers the program commits to its Wayland surfaces a second, and the bytes copied
    for each."""
    session, _ = running_session("wayland", args, env={"WAYLAND_DEBUG": "client"})
    try:
        log = os.path.join(session.dir, "program.log")
        start, begun = os.path.getsize(log), time.monotonic()
        time.sleep(COUNT_S)
        commits, copied = buffer_traffic(log, start)
        return commits / (time.monotonic() - begun), copied / max(commits, 1)
    finally:
        session.stop()


def shares(pids, seconds, sync):
    """The share of one core each of pids (a PID or PID/task/TID) takes over seconds; with
    sync, once the parent says go (all sessions of a run are measured over the same seconds)."""
    if sync:
        print("ready", flush=True)
        sys.stdin.readline()
    hz = os.sysconf("SC_CLK_TCK")
    start = time.monotonic()
    before = [cpu_ticks(pid) for pid in pids]
    time.sleep(seconds)
    after = [cpu_ticks(pid) for pid in pids]
    elapsed = time.monotonic() - start
    return [100.0 * (a - b) / hz / elapsed for a, b in zip(after, before)]


def display_of(session, platform):
    return dict(session.processes)["xvfb" if platform == "xcb" else "weston"]


def program_shares(session, platform, program, args):
    """The shares of the program, of its display server and of its sound thread."""
    sound = thread_of(program.pid, "tessaril-sound")
    if sound is None:
        raise RuntimeError("the program has no thread named tessaril-sound")
    return shares([program.pid, display_of(session, platform).pid, sound], args.seconds, args.sync)


def measure(platform, args):
    """The program's, its display server's and its sound thread's shares."""
    session, program = running_session(platform, args)
    try:
        return program_shares(session, platform, program, args)
    finally:
        session.stop()


def program_log(session):
    with open(os.path.join(session.dir, "program.log"), errors="replace") as f:
        return f.read()


def measure_out_of_sight(platform, args):
    """The shares of the program with its window out of sight and of its display server."""
    wayland = platform == "wayland"
    session, program = running_session(platform, args, env=NOT_EXPOSED_LOG if wayland else None,
                                       idle_time=IDLE_S if wayland else 0)
    try:
        if wayland:
            wait_for(lambda: NOT_EXPOSED_LINE in program_log(session), "weston to blank its screen", timeout=60)
        else:
            window = wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tessaril$"],
                                                     env=session.env, capture_output=True, text=True).stdout.split(),
                              "the window")[0]
            subprocess.run(["xdotool", "windowunmap", "--sync", window], env=session.env, check=True)
        time.sleep(SETTLE_S)
        return program_shares(session, platform, program, args)
    finally:
        session.stop()


def measure_no_display(args):
    """The share of the program with no display work, and of its sound thread."""
    session = Session("xcb", os.path.join(repo, "scripts", "sound-server.sh")).start()
    try:
        program = session.launch(args.nodisplay, name="program")
        session.wait_recording()
        session.feed(args.make_sound, "--varying", "--pace", "--forever")
        time.sleep(SETTLE_S)
        sound = thread_of(program.pid, "tessaril-sound")
        if sound is None:
            raise RuntimeError("the program has no thread named tessaril-sound")
        return shares([program.pid, sound], args.seconds, args.sync)
    finally:
        session.stop()


def measure_floor(platform, args):
    """The floor window's and its display server's shares."""
    session = Session(platform, os.path.join(repo, "scripts", "sound-server.sh"), scale=args.scale).start()
    try:
        floor = session.launch(args.floor, name="floor")
        time.sleep(SETTLE_S)
        if floor.poll() is not None:
            raise RuntimeError("the floor window ended: " + session.log("floor"))
        return shares([floor.pid, display_of(session, platform).pid], args.seconds, args.sync)
    finally:
        session.stop()


def profile(platform, args):
    """Records the running program and its display server with perf over the same seconds;
    returns the two profiles' paths."""
    session, program = running_session(platform, args)
    try:
        data = os.path.join(args.perf, f"{platform}-{args.scale}.data")
        server_data = os.path.join(args.perf, f"{platform}-{args.scale}-server.data")
        recorders = [subprocess.Popen(["perf", "record", "-q", "-F", "250", "--call-graph", "dwarf,8192", "-o", path,
                                       "-p", str(pid), "--", "sleep", str(args.seconds)],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                     for path, pid in ((data, program.pid), (server_data, display_of(session, platform).pid))]
        for recorder in recorders:
            if recorder.wait() != 0:
                raise RuntimeError("perf record failed")
        return data, server_data
    finally:
        session.stop()


def perf_report(data, *options):
    return subprocess.run(["perf", "report", "-i", data, "--stdio", "-g", "none", *options],
                          capture_output=True, text=True, check=True).stdout


def summarise(data, seconds, parts=FRAME_PARTS):
    """Milliseconds of processor time a second, by thread and by part of a frame (or, for a
    display server, by part of its work)."""
    total_ms = next(float(line.split(":")[1]) / 1e6 for line in perf_report(data, "--no-children").splitlines()
                    if line.startswith("# Event count"))
    per_s = lambda percent: total_ms * percent / 100 / seconds  # noqa: E731
    lines = [f"    all threads {per_s(100):6.1f} ms/s"]
    for line in perf_report(data, "--no-children", "--sort", "comm").splitlines():
        fields = line.split(None, 1)
        if len(fields) == 2 and fields[0].endswith("%"):
            lines.append(f"    {fields[1].strip():<22} {per_s(float(fields[0][:-1])):6.1f} ms/s")
    children = perf_report(data, "--children", "--sort", "sym")
    for name, symbol in parts:
        percent = 0.0
        for line in children.splitlines():
            fields = line.split()
            if len(fields) >= 4 and fields[0].endswith("%") and line.rstrip().endswith("] " + symbol):
                percent = float(fields[0][:-1])
                break
        lines.append(f"    {name:<26} {per_s(percent):6.1f} ms/s")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--scales", type=int, nargs="+", default=[1, 2])
    parser.add_argument("--floor", default=os.path.join(repo, "build", "bench", "tessaril-floor"))
    parser.add_argument("--perf", metavar="DIR")
    parser.add_argument("--before", metavar="PROGRAM", help="an earlier build, measured beside the program")
    parser.add_argument("--nodisplay", default=os.path.join(repo, "build", "bench", "tessaril-nodisplay"))
    parser.add_argument("--sync", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--platform", choices=("xcb", "wayland", "commits", "floor-xcb", "floor-wayland", "perf-xcb",
                                               "perf-wayland", "hidden-xcb", "hidden-wayland", "nodisplay"),
                        help=argparse.SUPPRESS)
    parser.add_argument("--scale", type=int, default=1, help=argparse.SUPPRESS)
    parser.add_argument("program", nargs="?", default=os.path.join(repo, "build", "app", "tessaril"))
    parser.add_argument("make_sound", nargs="?",
                        default=os.path.join(repo, "build", "tests", "support", "tessaril_make_sound"))
    args = parser.parse_args()
    if args.platform:
        # One session in a process of its own: the accessibility client stays on the bus of
        # the session it first met.
        mode = args.platform
        if mode == "commits":
            print(" ".join(map(str, count_commits(args))))
        elif mode.startswith("floor-"):
            print(" ".join(map(str, measure_floor(mode.removeprefix("floor-"), args))))
        elif mode.startswith("perf-"):
            print(" ".join(profile(mode.removeprefix("perf-"), args)))
        elif mode.startswith("hidden-"):
            print(" ".join(map(str, measure_out_of_sight(mode.removeprefix("hidden-"), args))))
        elif mode == "nodisplay":
            print(" ".join(map(str, measure_no_display(args))))
        else:
            print(" ".join(map(str, measure(mode, args))))
        return

    def command(mode, scale, program=None):
        return [sys.executable, __file__, "--platform", mode, "--scale", str(scale), "--seconds", str(args.seconds),
                "--floor", args.floor, "--nodisplay", args.nodisplay, "--perf", args.perf or "",
                program or args.program, args.make_sound]

    def failed(mode, scale, stderr):
        sys.exit(f"display-cost.py: the {mode} run at scale {scale} failed:\n{stderr}")

    def child(mode, scale, program=None):
        done = subprocess.run(command(mode, scale, program), capture_output=True, text=True)
        if done.returncode != 0:
            failed(mode, scale, done.stderr)
        return done.stdout.split()

    def together(runs, scale):
        """Runs the measurements (mode, program) at once: each sets up its session, then all
        are measured over the same seconds, so that what the machine's other tenants take
        falls on all of them alike."""
        children = [subprocess.Popen(command(mode, scale, program) + ["--sync"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                    for mode, program in runs]
        try:
            for (mode, _), process in zip(runs, children):
                if process.stdout.readline().strip() != "ready":
                    failed(mode, scale, process.communicate()[1])
            for process in children:
                process.stdin.write("go\n")
                process.stdin.flush()
            results = []
            for (mode, _), process in zip(runs, children):
                out, err = process.communicate()
                if process.returncode != 0:
                    failed(mode, scale, err)
                results.append(list(map(float, out.split())))
            return results
        finally:
            for process in children:
                if process.poll() is None:
                    process.kill()
                    process.wait()

    platforms = (("xcb", "Xvfb"), ("wayland", "weston"))
    if args.perf:
        os.makedirs(args.perf, exist_ok=True)
        for scale in args.scales:
            for platform, server in platforms:
                data, server_data = child("perf-" + platform, scale)
                print(f"scale {scale}, {platform} (display: {server}), {data}:")
                print(summarise(data, args.seconds), flush=True)
                print(f"  its display server, {server_data}:")
                print(summarise(server_data, args.seconds, SERVER_PARTS[platform]), flush=True)
        return

    programs = [("now", args.program)] + ([("before", args.before)] if args.before else [])
    with_floor = os.access(args.floor, os.X_OK)
    with_nodisplay = os.access(args.nodisplay, os.X_OK)
    print(f"{'run':>3} {'scale':>5}  {'program':<7} {'platform':<8} {'program':>8} {'display':>8} {'whole':>8}"
          f" {'floor':>8} {'+sound':>8} {'/floor':>7} {'commits/s':>10} {'MB/commit':>10}")
    print(f"{'':>16}(% of one core over the same {args.seconds:g} s for every row of a run and scale;"
          f" floor: the floor window and its display server; +sound: with the program's sound thread)")
    for run in range(1, args.runs + 1):
        for scale in args.scales:
            runs = [(platform, program) for _, program in programs for platform, _ in platforms]
            if with_floor:
                runs += [("floor-" + platform, None) for platform, _ in platforms]
            runs += [("hidden-" + platform, None) for platform, _ in platforms]
            if with_nodisplay:
                runs.append(("nodisplay", None))
            results = dict(zip(((mode, program) for mode, program in runs), together(runs, scale)))
            for label, program in programs:
                whole = {}
                for platform, server in platforms:
                    shown, display, sound = results[(platform, program)]
                    whole[platform] = shown + display
                    floor = "       -        -       -"
                    if with_floor:
                        floor_whole = sum(results[("floor-" + platform, None)])
                        floor = (f" {floor_whole:7.2f}% {floor_whole + sound:7.2f}%"
                                 f" {whole[platform] / (floor_whole + sound):7.2f}")
                    commits = f"{'-':>10} {'-':>10}"
                    if platform == "wayland":
                        per_s, copied = map(float, child("commits", scale, program))
                        commits = f"{per_s:10.1f} {copied / 1e6:10.2f}"
                    print(f"{run:>3} {scale:>5}  {label:<7} {platform:<8} {shown:7.2f}% {display:7.2f}%"
                          f" {whole[platform]:7.2f}%{floor} {commits}   display: {server}", flush=True)
                floor_ratio = ""
                if with_floor:
                    floors = {p: sum(results[("floor-" + p, None)]) for p, _ in platforms}
                    floor_ratio = f"; the floor's: {floors['wayland'] / floors['xcb']:.2f}"
                print(f"{run:>3} {scale:>5}  {label:<7} Wayland / X11 whole: {whole['wayland'] / whole['xcb']:.2f}"
                      f"{floor_ratio}", flush=True)
            # Out of sight: the program now, beside no display work and beside itself in sight.
            nodisplay = results[("nodisplay", None)][0] if with_nodisplay else None
            if nodisplay is not None:
                print(f"{run:>3} {scale:>5}  {'now':<7} {'none':<8} {nodisplay:7.2f}% {'-':>8} {nodisplay:7.2f}%"
                      f"   no display work (sound thread {results[('nodisplay', None)][1]:.2f}%)", flush=True)
            for platform, server in platforms:
                hidden, display, sound = results[("hidden-" + platform, None)]
                shown = sum(results[(platform, args.program)][:2])
                over_none = f"{(hidden + display) / nodisplay:.2f}" if nodisplay else "-"
                how = "window unmapped" if platform == "xcb" else "screen blanked"
                print(f"{run:>3} {scale:>5}  {'now':<7} {platform:<8} {hidden:7.2f}% {display:7.2f}% "
                      f"{hidden + display:7.2f}%   out of sight ({how}, display: {server}): / no display work "
                      f"{over_none} (target at most 1.2), / in sight {(hidden + display) / shown:.2f}"
                      f" (target at most 0.3)", flush=True)


if __name__ == "__main__":
    main()
