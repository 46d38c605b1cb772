"""A dead web process does not leave the window frozen: killed with SIGKILL, the panel loads
again by itself, with its initialization scripts, and calls work again; a page whose process
dies on every load is reloaded no more often than the back-off allows; a page with an alert
held open is left alone. While the panel is loaded again, and while the back-off makes it
wait, the window shows the program's own page, whose button loads the panel at once."""

import json
import os
import signal
import subprocess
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


# What the program's page shows, and where its button is, as its load event sees it.
CRASH_PAGE_PROBE = """
addEventListener("load", () => {
  const button = document.getElementById("reload");
  if (!button || window !== window.top) return;
  const r = button.getBoundingClientRect();
  window.__harnessReport("crash-page", {
    en: document.getElementById("text-en").textContent,
    fa: document.getElementById("text-fa").textContent,
    scripts: document.scripts.length, origin: location.origin,
    x: r.left + r.width / 2, y: r.top + r.height / 2});
});"""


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

    def test_the_programs_page_stands_in_during_the_wait_and_its_button_reloads(self):
        program = self.launch(probe_extra=CRASH_PAGE_PROBE)
        window = self.window_of(program)
        self.wait_for_report(lambda r: r["kind"] == "panel")
        for round_ in range(1, RELOADS_PER_MINUTE + 1):
            [victim] = wait_until(lambda: web_processes(program.pid) or None,
                                  what="the web process")
            killed_at = time.monotonic()
            os.kill(victim, signal.SIGKILL)
            self.wait_for_report(lambda r: r["kind"] == "panel" and r["_time"] > killed_at,
                                 timeout=5, what="the panel loaded again")
        [victim] = wait_until(lambda: web_processes(program.pid) or None, what="the web process")
        os.kill(victim, signal.SIGKILL)
        killed_at = time.monotonic()
        program.wait_for_stderr("the web process crashed: reloading in ")
        # The program's page, in both languages, saying when; no panel meanwhile.
        page = self.wait_for_report(lambda r: r["kind"] == "crash-page" and
                                    r["_time"] > killed_at, timeout=5, what="the crash page")
        self.assertRegex(page["en"], r"^The whiteboard stopped working\. It opens again at "
                                     r"\d\d:\d\d:\d\d\.$")
        self.assertIn("دوباره باز می‌شود", page["fa"])
        self.assertEqual((page["origin"], page["scripts"]), ("null", 0))
        time.sleep(3)
        loads = self.panel_requests()
        info = window.info()
        clicked = time.monotonic()
        subprocess.run(["xdotool", "mousemove", "--sync",
                        str(int(info["Absolute upper-left X"]) + int(page["x"])),
                        str(int(info["Absolute upper-left Y"]) + int(page["y"])), "click", "1"],
                       env=self.display.env(), check=True)
        back = self.wait_for_report(lambda r: r["kind"] == "panel" and r["_time"] > clicked,
                                    timeout=5, what="the panel at once")
        self.assertEqual((back["href"], back["bridge"]), (PANEL_URL, True))
        self.assertEqual(self.panel_requests(), loads + 1)
        self.assertIn("reloaded at the user's choice", program.stderr)
        window.close()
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


HELD_PAGE = """<!doctype html><p>panel</p><script>%s
report("holding", {dialog: %s});
setTimeout(() => { %s; report("answered", {dialog: %s}); }, 200);
</script>"""



class UnansweringPageTest(E2ECase):
    def serve_first(self, first):
        """The panel: first on the first request, the working panel page after."""
        served = []

        def panel(request):
            served.append(request.time)
            return html(first if len(served) == 1 else PANEL_PAGE)
        self.servers.route(PANEL_HOST, PANEL_PATH, panel)

    def test_an_open_alert_is_no_hang(self):
        # (A print dialog does not hold the process here: window.print() returns at once.)
        dialog = "alert('wait')"
        tag = json.dumps(dialog)
        self.serve_first(HELD_PAGE % (PAGE_REPORT_JS, tag, dialog, tag))
        program = self.launch()
        self.window_of(program)
        self.wait_for_report(lambda r: r["kind"] == "holding")
        [process] = wait_until(lambda: web_processes(program.pid) or None, what="the web process")
        time.sleep(14)
        self.assertEqual(web_processes(program.pid), [process])
        # The alert is still up: the page is held, and yet left alone.
        self.assertFalse([r for r in self.servers.reports if r.get("kind") == "answered"])
        self.assertNotIn("the web process", program.stderr)
        self.assertIsNone(program.returncode)

if __name__ == "__main__":
    unittest.main()
