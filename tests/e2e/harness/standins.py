"""Stand-in programs: executables put first on the program's PATH (or alone on it) in place of
real ones such as spd-say or xdg-open. Each records how it was called."""

import json
import os
import shutil
import stat

from .wait import wait_until

_STAND_IN = """#!/usr/bin/python3
# Stand-in written by the end-to-end harness.
import json, os, sys, time
record = {"name": %(name)r, "argv": sys.argv[1:], "cwd": os.getcwd(), "pid": os.getpid(),
          "time": time.monotonic(), "env": {k: os.environ.get(k) for k in %(env_keys)r}}
with open(%(log)r, "a", encoding="utf-8") as log:
    log.write(json.dumps(record) + "\\n")
sys.stdout.write(%(stdout)r)
sys.stdout.flush()
%(script)s
sys.exit(%(status)d)
"""


class StandIns:
    """A directory of stand-ins. Pass .dir in launch(path_prepend=[...]), or as the whole PATH
    (launch(env={"PATH": standins.dir})) together with link() for the real programs that must
    stay reachable."""

    def __init__(self, root):
        self.dir = os.path.join(root, "stand-ins")
        os.makedirs(self.dir, exist_ok=True)
        self.log = os.path.join(root, "stand-ins.log")

    def add(self, name, status=0, stdout="", script="", env_keys=("PATH", "TMPDIR")):
        """Writes an executable `name` that logs its call, prints stdout, runs the Python
        statements in script (e.g. "time.sleep(5)"), and exits with status."""
        path = os.path.join(self.dir, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(_STAND_IN % {"name": name, "env_keys": tuple(env_keys), "log": self.log,
                                 "stdout": stdout, "script": script, "status": status})
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
        return path

    def link(self, name):
        """Makes the real program `name` (found on the test's own PATH) reachable from dir."""
        real = shutil.which(name)
        if real is None:
            raise FileNotFoundError(name)
        os.symlink(real, os.path.join(self.dir, name))

    def calls(self, name=None):
        """Every call so far, in order: {"name", "argv", "cwd", "pid", "time", "env"}; time is
        time.monotonic() in the stand-in, comparable with the harness's own times."""
        try:
            with open(self.log, encoding="utf-8") as f:
                calls = [json.loads(line) for line in f if line.endswith("\n")]
        except FileNotFoundError:
            return []
        return [c for c in calls if name is None or c["name"] == name]

    def wait_for_call(self, predicate=lambda c: True, name=None, timeout=20):
        return wait_until(lambda: next((c for c in self.calls(name) if predicate(c)), None),
                          timeout, what="a call of %s" % (name or "a stand-in"))
