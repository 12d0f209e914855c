"""A private desktop session for running the real program as a user's desktop would:
a display (Xvfb for X11, or a headless weston for Wayland), a D-Bus session bus with the
accessibility bus, and a private sound server with a pipe source. Everything is started
here and stopped by PID when the session ends.

Used with Debian's own python3 (/usr/bin/python3), which sees python3-pyatspi.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

WAIT_S = 20  # generous: a loaded two-core machine


def wait_for(condition, what, timeout=WAIT_S, interval=0.05):
    """Polls condition() until it returns something true; returns that, or fails."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(interval)


class Session:
    def __init__(self, platform, sound_server_script, scale=1, idle_time=0):
        self.platform = platform  # "xcb" or "wayland"
        self.sound_server_script = sound_server_script
        self.scale = scale
        # Wayland: seconds after which weston, having no input devices, blanks its screen
        # and stops asking its windows for frames; 0 never.
        self.idle_time = idle_time
        self.dir = tempfile.mkdtemp(prefix="tessaril-session-", dir="/tmp")
        self.processes = []  # (name, Popen), stopped last first
        self.env = dict(os.environ)
        self.sound_dir = os.path.join(self.dir, "snd")

    # --- starting --------------------------------------------------------------------
    def start(self):
        try:
            runtime = os.path.join(self.dir, "runtime")
            os.makedirs(runtime, mode=0o700)
            self.env["XDG_RUNTIME_DIR"] = runtime
            for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS",
                         "AT_SPI_BUS_ADDRESS", "QT_SCALE_FACTOR"):
                self.env.pop(name, None)
            self._start_sound()
            self._start_display()
            self._start_buses()
        except BaseException:
            self.stop()
            raise
        return self

    def _spawn(self, name, argv, env=None, **kwargs):
        log = open(os.path.join(self.dir, name + ".log"), "wb")
        process = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, **kwargs)
        self.processes.append((name, process))
        return process

    def _start_sound(self):
        subprocess.run([self.sound_server_script, "start", self.sound_dir, "--owner", str(os.getpid())],
                       check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(self.sound_dir, "env")) as f:
            for line in f:
                name, _, value = line.strip().removeprefix("export ").partition("=")
                if name in ("PULSE_SERVER", "PULSE_COOKIE", "PULSE_RUNTIME_PATH"):
                    self.env[name] = value.strip("'")
        self.fifo = os.path.join(self.sound_dir, "src.fifo")

    def _start_display(self):
        if self.platform == "xcb":
            read_end, write_end = os.pipe()
            process = self._spawn("xvfb", ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
                                           "-screen", "0", f"{1280 * self.scale}x{1024 * self.scale}x24"],
                                  pass_fds=(write_end,))
            os.close(write_end)
            with os.fdopen(read_end) as f:
                number = f.readline().strip()
            if not number:
                raise RuntimeError("Xvfb did not start: " + self.log("xvfb"))
            self.env["DISPLAY"] = ":" + number
            self.env["QT_QPA_PLATFORM"] = "xcb"
            if self.scale != 1:
                self.env["QT_SCALE_FACTOR"] = str(self.scale)  # X11 has no scale of its own
        else:
            socket = "wayland-tessaril"
            argv = ["weston", "--backend=headless-backend.so", "--use-pixman", f"--socket={socket}",
                    "--width=1280", "--height=800", f"--idle-time={self.idle_time}", "--debug"]
            if self.scale != 1:
                argv.append(f"--scale={self.scale}")
            process = self._spawn("weston", argv)
            path = os.path.join(self.env["XDG_RUNTIME_DIR"], socket)
            wait_for(lambda: os.path.exists(path) or process.poll() is not None, "weston's socket")
            if process.poll() is not None:
                raise RuntimeError("weston did not start: " + self.log("weston"))
            self.env["WAYLAND_DISPLAY"] = socket
            self.env["QT_QPA_PLATFORM"] = "wayland"

    def _start_buses(self):
        bus = os.path.join(self.dir, "bus")
        self._spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address=unix:path={bus}"])
        wait_for(lambda: os.path.exists(bus), "the session bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={bus}"
        launcher = "/usr/libexec/at-spi-bus-launcher"
        self._spawn("at-spi", [launcher, "--launch-immediately"])
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        # pyatspi finds the accessibility bus through the session bus of this process.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["XDG_RUNTIME_DIR"] = self.env["XDG_RUNTIME_DIR"]
        wait_for(self._accessibility_bus_up, "the accessibility bus")

    def set_accessibility(self, enabled):
        """Turns the session's accessibility on or off, as a desktop's settings do: Qt's
        bridge follows org.a11y.Status.IsEnabled (unless QT_LINUX_ACCESSIBILITY_ALWAYS_ON)."""
        value = "true" if enabled else "false"
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                        "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                        f"variant:boolean:{value}"], env=self.env, check=True, stdout=subprocess.DEVNULL)

    def _accessibility_bus_up(self):
        result = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                 "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True, text=True)
        return result.returncode == 0 and "unix:" in result.stdout

    # --- the program --------------------------------------------------------------------
    def launch(self, program, *arguments, name="program", env=None):
        environment = dict(self.env)
        environment.update(env or {})
        return self._spawn(name, [program, *arguments], env=environment)

    def application(self, process):
        """Waits for the program's accessible application; needs the accessibility bus."""
        import pyatspi

        def found():
            if process.poll() is not None:
                raise RuntimeError(f"the program ended with status {process.returncode}: " + self.log("program"))
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                child = desktop.getChildAtIndex(i)
                if child is not None and child.name == "Tessaril":
                    return child
            return None

        return wait_for(found, "the program on the accessibility bus")

    def open_program(self, program):
        """Starts the program and presses its disclaimer's OK through the accessibility bus
        (headless weston has no input devices); returns the process and its application."""
        import pyatspi

        process = self.launch(program)
        app = self.application(process)
        ok = wait_for(lambda: pyatspi.findDescendant(
            app, lambda o: o.getRole() == pyatspi.ROLE_PUSH_BUTTON and o.name == "OK"), "the disclaimer's OK")
        ok.queryAction().doAction(0)
        return process, app

    def feed(self, make_sound, *arguments):
        """Feeds test sound into the default source from a background process."""
        out = open(self.fifo, "wb")  # opens once the program records
        process = subprocess.Popen([make_sound, *arguments], stdout=out, stderr=subprocess.DEVNULL)
        out.close()
        self.processes.append(("sound", process))
        return process

    def wait_recording(self):
        subprocess.run([self.sound_server_script, "wait-recording", self.sound_dir, str(WAIT_S)], check=True,
                       stdout=subprocess.DEVNULL)

    def log(self, name):
        try:
            with open(os.path.join(self.dir, name + ".log"), errors="replace") as f:
                return f.read()[-4000:]
        except OSError:
            return ""

    # --- stopping -----------------------------------------------------------------------
    def stop(self):
        for _, process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGCONT)
                process.terminate()
        for name, process in reversed(self.processes):
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                print(f"{name} (PID {process.pid}) ignored SIGTERM, killing it", file=sys.stderr)
                process.kill()
                process.wait()
        self.processes.clear()
        subprocess.run([self.sound_server_script, "stop", self.sound_dir], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *_):
        self.stop()
