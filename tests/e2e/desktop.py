# SPDX-License-Identifier: MIT
"""A private desktop for one run: a virtual X server, a D-Bus session bus with
the accessibility bus behind it, and the X input and screenshot tools."""

import ctypes
import os
import signal
import subprocess
import time

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL("libc.so.6", use_errno=True)


def _die_with_parent():
    # Runs in the child before exec: if the driver is killed (a ctest time-out),
    # the child gets SIGTERM instead of lingering on the real ports.
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGTERM)


def start_child(command, env, **kwargs):
    """Popen with the child tied to this process's life, in its own process group."""
    return subprocess.Popen(command, env=env, preexec_fn=_die_with_parent, start_new_session=True, **kwargs)


def stop_child(process, grace_seconds=10):
    """Ends a child that start_child started, and whatever it spawned in its group."""
    if process is None or process.poll() is not None:
        return
    for sig, wait_seconds in ((signal.SIGTERM, grace_seconds), (signal.SIGKILL, grace_seconds)):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            return
        try:
            process.wait(wait_seconds)
            return
        except subprocess.TimeoutExpired:
            continue


def _read_line_from(fd, bound_seconds, what):
    deadline = time.monotonic() + bound_seconds
    data = b""
    os.set_blocking(fd, False)
    while not data.endswith(b"\n"):
        if time.monotonic() > deadline:
            raise RuntimeError(f"{what} did not report within {bound_seconds} s")
        try:
            chunk = os.read(fd, 256)
        except BlockingIOError:
            time.sleep(0.05)
            continue
        if not chunk:
            raise RuntimeError(f"{what} ended before it reported")
        data += chunk
    return data.decode().strip()


class VirtualDesktop:
    """Xvfb on a free display, plus a session bus, for the duration of a run."""

    def __init__(self, work_directory):
        self.work_directory = work_directory
        self.display = None
        self.bus_address = None
        self._x_server = None
        self._bus = None
        self._logs = []

    def _log(self, name):
        # The child keeps its own descriptor; ours is closed in stop().
        log = open(os.path.join(self.work_directory, name), "wb")
        self._logs.append(log)
        return log

    def start(self):
        read_end, write_end = os.pipe()
        try:
            # -displayfd picks a free display number and writes it once the
            # server accepts connections.
            self._x_server = start_child(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 "-noreset"],
                env=dict(os.environ), pass_fds=(write_end,),
                stdout=subprocess.DEVNULL, stderr=self._log("xvfb.log"))
            os.close(write_end)
            write_end = None
            self.display = ":" + _read_line_from(read_end, 60, "Xvfb")
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

        read_end, write_end = os.pipe()
        try:
            # The bus activates the accessibility bus launcher and registry on
            # demand; they inherit DISPLAY from it.
            bus_environment = dict(os.environ, DISPLAY=self.display)
            self._bus = start_child(
                ["dbus-daemon", "--session", "--nofork", f"--print-address={write_end}"],
                env=bus_environment, pass_fds=(write_end,),
                stdout=subprocess.DEVNULL, stderr=self._log("dbus.log"))
            os.close(write_end)
            write_end = None
            self.bus_address = _read_line_from(read_end, 60, "dbus-daemon")
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    def stop(self):
        stop_child(self._bus)
        stop_child(self._x_server)
        for log in self._logs:
            log.close()

    def environment(self):
        """What a client of this desktop needs on top of its own environment."""
        return {"DISPLAY": self.display, "DBUS_SESSION_BUS_ADDRESS": self.bus_address}

    def _run(self, command, bound_seconds=30):
        result = subprocess.run(command, env=dict(os.environ, **self.environment()), capture_output=True,
                                timeout=bound_seconds)
        return result.returncode, result.stdout.decode(errors="replace")

    def click(self, x, y):
        code, _ = self._run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"])
        if code != 0:
            raise RuntimeError(f"xdotool could not click at {x},{y}")

    def key(self, *names):
        code, _ = self._run(["xdotool", "key", "--clearmodifiers", *names])
        if code != 0:
            raise RuntimeError(f"xdotool could not press {names}")

    def visible_window_titles(self):
        """Titles of the mapped top-level windows, as the X server holds them."""
        code, out = self._run(["xdotool", "search", "--onlyvisible", "--name", "."])
        if code != 0:  # xdotool exits 1 when nothing matches
            return []
        titles = []
        for window in out.split():
            code, name = self._run(["xdotool", "getwindowname", window])
            if code == 0:
                titles.append(name.rstrip("\n"))
        return titles

    def screenshot(self, path):
        code, _ = self._run(["import", "-display", self.display, "-window", "root", path], bound_seconds=60)
        if code != 0:
            raise RuntimeError(f"could not take a screenshot into {path}")
