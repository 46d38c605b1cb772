"""Runs the program under test in a hermetic environment and tears its whole process tree down."""

import os
import shutil
import signal
import subprocess
import tempfile
import time

from .leftovers import MARKER
from .wait import wait_until

# Passed through from the test's own environment when set: they change how the program is run
# (sanitizers, WebKit debugging), never what it does.
PASS_THROUGH = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS",
                "WEBKIT_DEBUG", "G_MESSAGES_DEBUG")


class Home:
    """A fresh HOME with its own XDG directories and TMPDIR. One Home may serve several launches
    (a restart keeps the program's data)."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="e2e-home-")
        self.home = os.path.join(self.root, "home")
        self.data = os.path.join(self.home, ".local", "share")
        self.config = os.path.join(self.home, ".config")
        self.cache = os.path.join(self.home, ".cache")
        self.runtime = os.path.join(self.root, "runtime")
        self.tmp = os.path.join(self.root, "tmp")
        for d in (self.home, self.data, self.config, self.cache, self.runtime, self.tmp):
            os.makedirs(d, exist_ok=True)
        os.chmod(self.runtime, 0o700)

    def env(self):
        return {"HOME": self.home, "XDG_DATA_HOME": self.data, "XDG_CONFIG_HOME": self.config,
                "XDG_CACHE_HOME": self.cache, "XDG_RUNTIME_DIR": self.runtime,
                "TMPDIR": self.tmp}

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def _start_session_bus(home, env, user=None):
    """Starts dbus-daemon for one program on a socket in the Home's runtime directory; returns
    the process and its address."""
    bus_env = {k: v for k, v in env.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
    socket = os.path.join(home.runtime, "bus-%d" % len(os.listdir(home.runtime)))
    # Found on the harness's own PATH: the program's may hold only stand-ins.
    daemon = shutil.which("dbus-daemon") or "/usr/bin/dbus-daemon"
    bus = subprocess.Popen([daemon, "--session", "--nofork", "--print-address",
                            "--address=unix:path=" + socket],
                           env=bus_env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, start_new_session=True,
                           **({} if user is None else {"user": user, "group": user,
                                                       "extra_groups": []}))
    address = bus.stdout.readline().decode().strip()
    bus.stdout.close()
    if not address:
        bus.wait()
        raise RuntimeError("dbus-daemon gave no address (status %s)" % bus.returncode)
    return bus, address


class Program:
    """One run of an executable. Its environment holds only what is given here: the Home's
    directories, DISPLAY (when a display is given), the servers' test hooks, an init script,
    extra variables (a value of None removes a variable) and PATH with prepends.

    stdout and stderr go to files under the Home's root; read them with .stdout/.stderr."""

    def __init__(self, executable, args=(), *, home, display=None, servers=None,
                 init_script=None, env=None, path_prepend=(), marker=None, user=None):
        self.executable = executable
        self.home = home
        self._out = tempfile.NamedTemporaryFile(dir=home.root, prefix="stdout-", delete=False)
        self._err = tempfile.NamedTemporaryFile(dir=home.root, prefix="stderr-", delete=False)
        full_env = {"PATH": os.pathsep.join(list(path_prepend) + [os.environ.get(
                        "PATH", "/usr/local/bin:/usr/bin:/bin")]),
                    "LANG": "C.UTF-8",
                    # No accessibility bus in a test; GSettings and GIO stay off the bus too.
                    "NO_AT_BRIDGE": "1", "GSETTINGS_BACKEND": "memory",
                    "GIO_USE_VFS": "local",
                    # Inherited by every process started for this run, so a test can find what
                    # is left of it (harness/leftovers.py).
                    MARKER: marker or os.environ.get(MARKER) or "%d" % os.getpid()}
        full_env.update({k: os.environ[k] for k in PASS_THROUGH if k in os.environ})
        full_env.update(home.env())
        if display is not None:
            full_env["DISPLAY"] = display.name
        if servers is not None:
            full_env.update(servers.env())
        if init_script is not None:
            script_path = os.path.join(home.root, "init-%d.js" % id(self))
            with open(script_path, "w", encoding="utf-8") as f:
                f.write(init_script)
            full_env["PLATFORM_TEST_INIT_SCRIPT"] = script_path
        for key, value in (env or {}).items():
            if value is None:
                full_env.pop(key, None)
            else:
                full_env[key] = value
        # A session bus of the program's own, ended with it. Without one, the first use of the
        # session bus autolaunches a daemon (and through it the accessibility bus) that
        # outlives the program.
        self._bus = None
        if "DBUS_SESSION_BUS_ADDRESS" not in full_env:
            self._bus, full_env["DBUS_SESSION_BUS_ADDRESS"] = _start_session_bus(
                home, full_env, user)
        self.env = full_env
        self.started = time.monotonic()
        # A session of its own: the program's web and network processes join its process group,
        # so kill() reaches all of them.
        # Another account (a uid, root only): it runs with that uid and group, no others.
        as_user = {} if user is None else {"user": user, "group": user, "extra_groups": []}
        self.process = subprocess.Popen([executable, *args], env=full_env, cwd=home.home,
                                        stdin=subprocess.DEVNULL, stdout=self._out,
                                        stderr=self._err, start_new_session=True, **as_user)
        self.pid = self.process.pid
        # Processes of the test's own that serve this run alone (a reader of its accessible
        # tree); ended with it.
        self.helpers = []

    @property
    def returncode(self):
        return self.process.poll()

    @property
    def aborted(self):
        return self.process.poll() == -signal.SIGABRT

    def wait(self, timeout=20):
        """Waits for the process to end and returns its status (negative: killed by a signal)."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("%s still running after %ss; stderr:\n%s"
                                 % (os.path.basename(self.executable), timeout, self.stderr))

    def _read(self, f):
        f.flush()
        with open(f.name, "rb") as r:
            return r.read().decode("utf-8", "replace")

    @property
    def stdout(self):
        return self._read(self._out)

    @property
    def stderr(self):
        return self._read(self._err)

    def wait_for_stderr(self, text, timeout=20):
        return wait_until(lambda: text in self.stderr, timeout, what="%r on stderr" % text)

    def group_alive(self):
        """True while any process of the program's process group is left."""
        try:
            os.killpg(self.pid, 0)
            return True
        except ProcessLookupError:
            return False

    def kill(self):
        """Ends the program and every process it started (web and network processes included),
        and its helpers."""
        for helper in self.helpers:
            helper.kill()
            helper.wait()
            for pipe in (helper.stdin, helper.stdout, helper.stderr):
                if pipe:
                    pipe.close()
        self.helpers = []
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            pass
        if self._bus is not None:
            # Its group holds the services it started (the accessibility bus among them).
            try:
                os.killpg(self._bus.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self._bus.wait()
            self._bus = None
        self._out.close()
        self._err.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
