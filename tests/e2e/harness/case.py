"""unittest base class for end-to-end tests: one display per test class, fresh servers and homes
per test, programs killed at the end of each test."""

import itertools
import json
import os
import resource
import shutil
import tempfile
import unittest

from . import leftovers
from .display import Display
from .program import Home, Program
from .servers import REPORT_URL, SCRIPT_URL, Servers
from .standins import StandIns
from . import x11
from .wait import wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("ORVEL_SOURCE_DIR") or os.path.abspath(
    os.path.join(HERE, "..", "..", ".."))
BUILD_DIR = os.path.abspath(os.environ.get("ORVEL_BUILD_DIR") or os.path.join(SOURCE_DIR, "build"))
TESTING_PROGRAM = "orvel-whiteboard-testing"

_launches = itertools.count(1)

# Programs that are meant to abort must not leave core files behind.
resource.setrlimit(resource.RLIMIT_CORE, (0, resource.getrlimit(resource.RLIMIT_CORE)[1]))


def source_path(*parts):
    return os.path.join(SOURCE_DIR, *parts)


def build_path(*parts):
    return os.path.join(BUILD_DIR, *parts)


def probe_script(launch, extra=""):
    """The probe (probe.js) for one launch, followed by extra JS that may call __harnessReport."""
    with open(os.path.join(HERE, "probe.js"), encoding="utf-8") as f:
        source = f.read()
    source = source.replace("__HARNESS_LAUNCH__", json.dumps(launch))
    source = source.replace("__HARNESS_REPORT_URL__", json.dumps(REPORT_URL))
    source = source.replace("__HARNESS_SCRIPT_URL__", json.dumps(SCRIPT_URL))
    return source + ("\n" + extra if extra else "")


class JsError(AssertionError):
    """A script run by E2ECase.run_js threw; the message is the error's."""


class E2ECase(unittest.TestCase):
    display: Display

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.marker = leftovers.new_marker()
        # Registered first, so it runs after every other clean-up of the class.
        cls.addClassCleanup(cls._check_nothing_left)
        cls.display = Display().start()
        cls.addClassCleanup(cls.display.stop)

    @classmethod
    def _check_nothing_left(cls):
        """Fails the class when a process started by one of its tests is still alive (after
        the programs were killed), and ends those processes."""
        try:
            # Processes killed a moment ago may take a little while to go.
            wait_until(lambda: not leftovers.marked(cls.marker), timeout=5)
        except AssertionError:
            found = leftovers.marked(cls.marker)
            leftovers.end(pid for pid, _ in found)
            raise AssertionError("processes left behind by %s:\n%s" % (
                cls.__name__, "\n".join("%d %s" % p for p in found)))

    def setUp(self):
        super().setUp()
        self.servers = Servers()
        self.addCleanup(self.servers.close)
        self.addCleanup(lambda: self.assertEqual(self.servers.handler_errors, [],
                                                 "a page handler raised"))

    def new_home(self):
        home = Home()
        self.addCleanup(home.remove)
        return home

    def stand_ins(self):
        """A fresh StandIns directory for this test."""
        root = tempfile.mkdtemp(prefix="e2e-standins-")
        self.addCleanup(shutil.rmtree, root, True)
        return StandIns(root)

    def program_path(self, name=TESTING_PROGRAM):
        path = build_path(name)
        if not os.access(path, os.X_OK):
            self.fail("%s is not built (ORVEL_BUILD_DIR=%s)" % (name, BUILD_DIR))
        return path

    def launch(self, executable=None, args=(), *, home=None, display=True, probe=True,
               probe_extra="", env=None, path_prepend=(), user=None):
        """Starts executable (by default the test build of the shell) against this test's
        servers and display, with the probe as PLATFORM_TEST_INIT_SCRIPT. Returns the Program,
        whose .launch is the tag its probe puts on every report. The program is killed with its
        whole process group when the test ends."""
        launch = next(_launches)
        program = Program(self.program_path() if executable is None else executable, args,
                          home=home or self.new_home(),
                          display=self.display if display else None, servers=self.servers,
                          init_script=probe_script(launch, probe_extra) if probe else None,
                          env=env, path_prepend=path_prepend, marker=self.marker,
                          user=user)
        program.launch = launch
        self.addCleanup(program.kill)
        return program

    def window_of(self, program, timeout=20):
        """The program's managed top-level window, once it is shown."""
        def find():
            if program.returncode is not None:
                self.fail("program ended with %s before showing a window; stderr:\n%s"
                          % (program.returncode, program.stderr))
            return x11.windows_of(self.display, program.pid)
        return wait_until(find, timeout, what="a window of pid %d" % program.pid)[0]

    def run_js(self, program, source, timeout=20):
        """Runs source, the body of an async function, in the top frame of program's current
        page (through its probe) and returns what it returns (JSON values). A script that throws
        fails the test with the error's message, unless it is caught in the script."""
        script_id = self.servers.queue_script(program.launch, source)
        result = self.wait_for_report(
            lambda r: r["kind"] == "script-result" and r["id"] == script_id, timeout,
            program=program, what="the result of script %d" % script_id)
        if "error" in result:
            raise JsError(result["error"])
        return result["value"]

    def wait_for_report(self, predicate=lambda r: True, timeout=20, program=None, what=None):
        """First report matching predicate (and coming from program's probe, when given)."""
        if program is not None:
            inner = predicate
            predicate = lambda r: r.get("launch") == program.launch and inner(r)
        return self.servers.wait_for_report(predicate, timeout, what)
