"""A dead web process does not leave the window frozen: killed with SIGKILL, the panel loads
again by itself, with its initialization scripts, and calls work again; a page whose process
dies on every load is reloaded no more often than the back-off allows."""

import os
import signal
import threading
import time
import unittest

from harness import PAGE_REPORT_JS, E2ECase, html, wait_until
from shell import PANEL_HOST, PANEL_PATH, PANEL_URL

RELOADS_PER_MINUTE = 3

PANEL_PAGE = """<!doctype html><p>panel</p><script>%s
(async () => {
  const name = await window.__ORVEL_IPC__.invoke("core:app.name", {});
  report("panel", {name, bridge: window.__ORVEL_DESKTOP_BRIDGE_INSTALLED__ === true});
})();
</script>""" % PAGE_REPORT_JS


def web_processes(pid):
    """The pids of the engine's web processes among the children of pid."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        if comm.startswith("WebKitWebProces") and int(fields[1]) == pid and fields[0] != "Z":
            found.append(int(entry))
    return found


class WebProcessRecoveryTest(E2ECase):
    def setUp(self):
        super().setUp()
        # Each load of the panel says whether calls work and the bridge script ran. Reported by
        # the page itself: a script queued for the harness's probe may be lost with the dead
        # process's pending poll.
        self.servers.route(PANEL_HOST, PANEL_PATH, html(PANEL_PAGE))

    def panel_requests(self):
        return len(self.servers.requests(lambda r: r.path == PANEL_PATH))

    def test_killed_three_times_the_panel_comes_back_each_time(self):
        program = self.launch()
        self.window_of(program)
        self.wait_for_report(lambda r: r["kind"] == "panel")
        for round_ in range(1, 4):
            with self.subTest(round=round_):
                [victim] = wait_until(lambda: web_processes(program.pid) or None,
                                      what="the web process")
                killed_at = time.monotonic()
                os.kill(victim, signal.SIGKILL)
                reloaded = self.wait_for_report(
                    lambda r: r["kind"] == "panel" and r["_time"] > killed_at, timeout=3,
                    what="the panel loaded again")
                self.assertEqual((reloaded["href"], reloaded["name"], reloaded["bridge"]),
                                 (PANEL_URL, "Orvel-whiteboard", True))
                self.assertNotIn(victim, web_processes(program.pid))
        self.assertEqual(program.stderr.count("the web process crashed: reloading"), 3,
                         program.stderr)
        self.window_of(program).close()
        self.assertEqual(program.wait(), 0, program.stderr)

    def test_a_process_killed_on_every_load_is_reloaded_with_back_off(self):
        program = self.launch()
        self.window_of(program)
        self.wait_for_report(lambda r: r["kind"] == "panel")
        first_requests = self.panel_requests()

        stop = threading.Event()
        killed = set()

        def killer():
            # Each process is killed once it has asked for the panel: killed on every load.
            # (Killed during its start-up handshake instead, the engine itself gives up.)
            served = first_requests - 1
            while not stop.is_set():
                if self.panel_requests() > served:
                    for pid in web_processes(program.pid):
                        if pid not in killed:
                            killed.add(pid)
                            served = self.panel_requests()
                            os.kill(pid, signal.SIGKILL)
                time.sleep(0.02)
        thread = threading.Thread(target=killer, daemon=True)
        thread.start()
        self.addCleanup(thread.join)
        self.addCleanup(stop.set)
        # Long enough for a spinning reload loop to show many times over, well inside the
        # minute after which the back-off allows the next one.
        try:
            wait_until(lambda: len(killed) > RELOADS_PER_MINUTE, timeout=10,
                       what="the allowed reloads")
        except AssertionError:
            raise AssertionError("killed %s; stderr:\n%s" % (killed, program.stderr))
        time.sleep(5)
        stop.set()
        thread.join()

        reloads = self.panel_requests() - first_requests
        self.assertEqual(reloads, RELOADS_PER_MINUTE, program.stderr)
        self.assertEqual(len(killed), 1 + RELOADS_PER_MINUTE)
        # The death beyond the allowance waits for the minute to pass, and says so.
        self.assertEqual(program.stderr.count("the web process crashed: reloading in "), 1,
                         program.stderr)
        self.assertIsNone(program.returncode)
        self.window_of(program).close()
        self.assertEqual(program.wait(), 0, program.stderr)


if __name__ == "__main__":
    unittest.main()
