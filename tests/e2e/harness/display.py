"""A private X display: Xvfb on a free display number, with openbox as the EWMH window manager."""

import os
import shutil
import subprocess
import tempfile

from .wait import wait_until

SCREEN = "1920x1080x24"


class Display:
    """Starts Xvfb (it picks the display number itself, so parallel tests never collide) and
    openbox on it. Use as a context manager, or call start()/stop()."""

    def __init__(self):
        self.name = None
        self._xvfb = None
        self._wm = None
        self._dir = None

    def start(self):
        self._dir = tempfile.mkdtemp(prefix="e2e-display-")
        read_fd, write_fd = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", SCREEN, "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not report a display number")
        self.name = ":" + number
        env = self.env()
        env["HOME"] = self._dir
        env["XDG_CONFIG_HOME"] = os.path.join(self._dir, "config")
        self._wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    start_new_session=True)
        # openbox owns the WM_S0 selection once it manages the screen; until then windows would be
        # mapped unmanaged and maximize requests would be lost.
        wait_until(self._wm_running, timeout=10, what="openbox to manage the screen")
        return self

    def _wm_running(self):
        if self._wm.poll() is not None:
            raise RuntimeError("openbox exited with status %s" % self._wm.returncode)
        out = subprocess.run(["xprop", "-root", "-display", self.name, "_NET_SUPPORTING_WM_CHECK"],
                             capture_output=True, text=True).stdout
        return "window id" in out

    def env(self):
        """Environment for the X command-line tools run against this display."""
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.name}

    def stop(self):
        for proc in (self._wm, self._xvfb):
            if proc and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        if self._dir:
            shutil.rmtree(self._dir, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
