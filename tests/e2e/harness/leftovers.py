"""Processes a test left behind. Everything the harness starts for a program carries the marker
variable in its environment (the program, its web and network processes, its session bus and
whatever that bus starts, stand-ins), so a walk of /proc finds them whatever their parentage."""

import os
import signal
import uuid

MARKER = "ORVEL_E2E_RUN"


def new_marker():
    return "%d-%s" % (os.getpid(), uuid.uuid4().hex[:12])


def _state(pid):
    with open("/proc/%d/stat" % pid, "rb") as f:
        return f.read().rsplit(b")", 1)[1].split()[0].decode()


def marked(value=None):
    """[(pid, command line)] of live processes whose environment holds MARKER (=value, when
    given). Processes of other users are not readable and so not listed."""
    needle = (MARKER + "=" + value).encode() if value else (MARKER + "=").encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        pid = int(entry)
        try:
            with open("/proc/%d/environ" % pid, "rb") as f:
                variables = f.read().split(b"\0")
            if not any(v == needle or (value is None and v.startswith(needle))
                       for v in variables):
                continue
            if _state(pid) == "Z":
                continue
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                command = f.read().replace(b"\0", b" ").decode("utf-8", "replace").strip()
        except (FileNotFoundError, ProcessLookupError, PermissionError):
            continue
        found.append((pid, command))
    return found


def end(pids):
    """Kills the given processes (ours, found by their marker) so one test's leftovers do not
    disturb the next."""
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
