"""Polling with a deadline: the only way the harness waits."""

import time


class Timeout(AssertionError):
    pass


def wait_until(condition, timeout=10.0, interval=0.05, what="condition"):
    """Calls condition() until it returns a truthy value, and returns that value. Raises Timeout
    (an AssertionError, so a test reports a failure, not an error) when the deadline passes."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Timeout("timed out after %.1fs waiting for %s" % (timeout, what))
        time.sleep(interval)
