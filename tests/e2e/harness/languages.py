"""The user's language for a launch: Persian (fa_IR.UTF-8) from the system when it has it, else
made once with localedef into a folder of the run's own and given as LOCPATH; or C."""

import atexit
import os
import shutil
import subprocess
import tempfile

_made = None


def _system_has(name):
    listed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    wanted = name.lower().replace("utf-8", "utf8")
    return any(l.lower().replace("utf-8", "utf8") == wanted for l in listed)


def persian():
    """Environment variables that make a program run under fa_IR.UTF-8."""
    global _made
    env = {"LANG": "fa_IR.UTF-8", "LANGUAGE": None, "LC_ALL": None}
    if _system_has("fa_IR.UTF-8"):
        return env
    if _made is None:
        root = tempfile.mkdtemp(prefix="e2e-locale-")
        atexit.register(shutil.rmtree, root, True)
        # localedef warns about the source's own style and still writes it (status 1).
        result = subprocess.run(["localedef", "-i", "fa_IR", "-f", "UTF-8",
                                 os.path.join(root, "fa_IR.UTF-8")], capture_output=True, text=True)
        if not os.path.isdir(os.path.join(root, "fa_IR.UTF-8")):
            raise RuntimeError("localedef made no fa_IR.UTF-8: %s" % result.stderr)
        _made = root
    return dict(env, LOCPATH=_made)


def plain():
    """Environment variables of the C locale (English words)."""
    return {"LANG": "C.UTF-8", "LANGUAGE": None, "LC_ALL": None, "LOCPATH": None}


LANGUAGES = (("fa", persian), ("C", plain))
