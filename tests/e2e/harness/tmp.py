"""Where a test puts what another account must reach."""

import os
import stat
import tempfile


def others_may_enter(path):
    """True when every folder from the root down to path lets other accounts pass through."""
    path = os.path.realpath(path)
    while True:
        if not os.stat(path).st_mode & stat.S_IXOTH:
            return False
        parent = os.path.dirname(path)
        if parent == path:
            return True
        path = parent


def tempdir_for_others():
    """The temporary directory, or /tmp when other accounts cannot enter it: a private TMPDIR
    (0700, as libpam-tmpdir gives every login) holds nothing a second account can open."""
    base = tempfile.gettempdir()
    return base if others_may_enter(base) else "/tmp"
