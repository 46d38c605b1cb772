"""A headless Wayland compositor (Debian's weston) for one test: its socket lives in the given
runtime directory, and stop() ends it with every process it started."""

import os
import signal
import subprocess

from harness import wait_until


class Weston:
    def __init__(self, runtime_dir, socket="wayland-orvel-test"):
        self.runtime_dir = runtime_dir
        self.socket = socket
        self.log_path = os.path.join(runtime_dir, "weston.log")
        self.process = None

    def start(self):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_RUNTIME_DIR": self.runtime_dir}
        with open(self.log_path, "wb") as log:
            # A session of its own, so stop() reaches the shell client weston starts.
            self.process = subprocess.Popen(
                ["weston", "--backend=headless-backend.so", "--socket=" + self.socket,
                 "--idle-time=0", "--no-config"],
                env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                start_new_session=True)

        def ready():
            if self.process.poll() is not None:
                raise AssertionError("weston ended with %s:\n%s" % (self.process.returncode,
                                                                  self.log()))
            return os.path.exists(os.path.join(self.runtime_dir, self.socket))
        wait_until(ready, 20, what="weston's socket")
        return self

    def log(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def stop(self):
        if self.process is None:
            return
        # weston ends its clients on SIGTERM; SIGKILL to the group then takes whatever is left.
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.process.pid, sig)
            except ProcessLookupError:
                pass
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                pass
        self.process = None
