"""A panel whose server cannot be reached comes back by itself: the window shows a page of its
own in Persian and English, on an origin the policy does not admit, and loads the panel again at
growing intervals until the server answers, leaving no history entry behind. What the server
answers, whatever its status, is shown as it is; a panel that cached itself in a service worker
opens from that cache. (The proxy's own answers, certificates and stalls: test_network_faults.)"""

import os
import socket
import subprocess
import struct
import sys
import threading
import time
import unittest

from harness import PAGE_REPORT_JS, E2ECase, build_path, html, js, source_path, wait_until
from harness.leftovers import MARKER
from harness.web import Response
from shell import PANEL_HOST, PANEL_PATH, PANEL_URL

sys.path.insert(0, source_path("demo"))
import xwd  # noqa: E402

# Each load of the panel reports whether calls work, whether the bridge script ran, how long
# its history is and whether a service worker controls it.
PANEL_PAGE = """<!doctype html><p>panel</p><script>%s
(async () => {
  const name = await window.__ORVEL_IPC__.invoke("core:app.name", {});
  report("panel", {name, bridge: window.__ORVEL_DESKTOP_BRIDGE_INSTALLED__ === true,
                   history: history.length,
                   controlled: !!(navigator.serviceWorker && navigator.serviceWorker.controller)});
})();
</script>""" % PAGE_REPORT_JS

SW_PATH = "/app/whiteboard-sw.js"
# Caches the panel when installed and answers from the cache before the network.
SERVICE_WORKER = """
self.addEventListener("install", (e) => {
  e.waitUntil(caches.open("panel").then((c) => c.add(%s)).then(() => self.skipWaiting()));
});
self.addEventListener("activate", (e) => e.waitUntil(self.clients.claim()));
self.addEventListener("fetch", (e) => {
  e.respondWith(caches.match(e.request).then((hit) => hit || fetch(e.request)));
});
""" % repr(PANEL_URL)

OFFLINE_PANEL_PAGE = PANEL_PAGE.replace("<p>panel</p>", """<p>panel</p><script>
navigator.serviceWorker.register(%s).then(() => navigator.serviceWorker.ready).then(() =>
  report("worker-ready", {}));
</script>""" % repr(SW_PATH))

ERROR_TEXTS = {
    "name-fa": "تختهٔ سفید اورول",
    "name-en": "Orvel whiteboard",
    "text-fa": "تختهٔ سفید نمی‌تواند به سرورش دسترسی پیدا کند. خودش دوباره تلاش می‌کند.",
    "text-en": "The whiteboard cannot reach its server. It will try again by itself.",
}

CANNOT_REACH = "cannot reach " + PANEL_URL
FRAME_HOST = "x.orvel.example"


class DroppingProxy:
    """A proxy that takes every connection and ends it unanswered, counting them: reset at once,
    or closed once the request has arrived."""

    def __init__(self, reset):
        self.reset = reset
        self.accepted = 0
        self._socket = socket.create_server(("127.0.0.1", 0))
        self.url = "http://127.0.0.1:%d" % self._socket.getsockname()[1]
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while True:
            try:
                connection, _ = self._socket.accept()
            except OSError:
                return
            self.accepted += 1
            with connection:
                if self.reset:
                    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                          struct.pack("ii", 1, 0))
                else:
                    connection.recv(65536)

    def close(self):
        self._socket.shutdown(socket.SHUT_RDWR)  # wakes the accept() in progress
        self._thread.join()
        self._socket.close()


class NetworkManager:
    """A bus of its own with a stand-in network manager on it (fixtures/network), for the
    program's GIO network monitor; up() tells it that the network came up."""

    def __init__(self, case, directory):
        env = dict(os.environ, **{MARKER: case.marker})
        self.bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address",
             "--address=unix:path=" + os.path.join(directory, "system-bus")],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, text=True)
        case.addCleanup(self._end, self.bus)
        self.address = self.bus.stdout.readline().strip()
        self.manager = subprocess.Popen(
            [case.program_path("tests/e2e/e2e_network_manager"), self.address], env=env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        case.addCleanup(self._end, self.manager)
        case.assertEqual(self.manager.stdout.readline().strip(), "ready")

    @staticmethod
    def _end(process):
        process.kill()
        process.wait()
        for stream in (process.stdin, process.stdout):
            if stream:
                stream.close()

    def env(self):
        return {"DBUS_SYSTEM_BUS_ADDRESS": self.address,
                "GIO_USE_NETWORK_MONITOR": "networkmanager"}

    def up(self):
        self.say("up")

    def say(self, state):
        """"up", "down" or "portal"."""
        self.manager.stdin.write(state + "\n")
        self.manager.stdin.flush()
        assert self.manager.stdout.readline().strip() == state


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class NetworkRetryTest(E2ECase):
    def setUp(self):
        super().setUp()
        self.servers.route(PANEL_HOST, PANEL_PATH, html(PANEL_PAGE))

    def panel_connects(self):
        return sum(1 for c in self.servers.connects if c.startswith(PANEL_HOST + ":"))

    def panel_gets(self):
        return len(self.servers.requests(lambda r: r.path == PANEL_PATH))

    def panel_report(self, after, timeout=20):
        return self.wait_for_report(
            lambda r: r["kind"] == "panel" and r["_time"] > after, timeout,
            what="the panel, with its page interface")

    def assert_panel_is_back(self, report):
        # history 1: the error page stood in for the panel's own entry and left none behind.
        self.assertEqual(
            (report["href"], report["name"], report["bridge"], report["history"]),
            (PANEL_URL, "Orvel-whiteboard", True, 1))

    def error_page_shown(self, program):
        return self.wait_for_report(
            lambda r: r["kind"] == "load" and r["top"] and r["href"] == "about:blank",
            program=program, what="the error page")

    def close_and_wait(self, program):
        self.window_of(program).close()
        self.assertEqual(program.wait(), 0, program.stderr)

    def test_started_while_the_port_drops_connections_the_panel_comes_back(self):
        self.servers.drop(PANEL_HOST)
        program = self.launch()
        # The port drops every connection for 20 s from the program's first try: the time the
        # engine takes to start on a busy machine is not the retry's to make up.
        wait_until(lambda: self.panel_connects(), timeout=30, what="the first try")
        first_try = time.monotonic()
        self.window_of(program)
        program.wait_for_stderr(CANNOT_REACH)
        self.error_page_shown(program)
        time.sleep(max(0.0, first_try + 20 - time.monotonic()))
        attempts = self.panel_connects()
        self.servers.dropped.discard(PANEL_HOST)
        served = time.monotonic()
        print("connections to the panel's port in its first 20 s: %d" % attempts)
        self.assertEqual(self.panel_gets(), 0)
        self.assertGreaterEqual(attempts, 3, program.stderr)
        self.assertLessEqual(attempts, 30, program.stderr)

        back = self.panel_report(served, timeout=25)
        print("back %.1f s after the server answered" % (back["_time"] - served))
        self.assertLessEqual(back["_time"] - served, 20)
        self.assert_panel_is_back(back)
        self.assertIn("showing %s again after " % PANEL_URL, program.stderr)
        self.close_and_wait(program)

    def test_server_gone_while_the_panel_reloads_it_comes_back(self):
        program = self.launch()
        self.window_of(program)
        opened = self.panel_report(0)
        self.servers.drop(PANEL_HOST)
        self.run_js(program, "setTimeout(() => location.reload(), 50); return true;")
        program.wait_for_stderr(CANNOT_REACH)
        self.error_page_shown(program)
        gone = time.monotonic()
        wait_until(lambda: time.monotonic() - gone >= 6, timeout=10, what="6 s")
        self.servers.dropped.discard(PANEL_HOST)
        served = time.monotonic()

        back = self.panel_report(served, timeout=25)
        self.assertLessEqual(back["_time"] - served, 20)
        self.assertGreater(back["_time"], opened["_time"])
        self.assert_panel_is_back(back)
        self.close_and_wait(program)

    def test_the_network_coming_up_is_tried_at_once(self):
        network = NetworkManager(self, self.new_home().root)
        self.servers.drop(PANEL_HOST)
        program = self.launch(env=network.env())
        self.window_of(program)
        program.wait_for_stderr(CANNOT_REACH)
        failed = time.monotonic()
        self.error_page_shown(program)
        # Tries come 1, 3, 7 and 15 s after the first failure: between the last two, the wait
        # for the next is long enough to tell a try at once from the one that was due.
        wait_until(lambda: time.monotonic() - failed >= 9, timeout=15, what="the third try")
        self.servers.dropped.discard(PANEL_HOST)
        network.up()
        up = time.monotonic()
        back = self.panel_report(up, timeout=20)
        self.assertLess(back["_time"] - up, 4, program.stderr)
        self.assert_panel_is_back(back)
        self.close_and_wait(program)

    def test_the_error_page_speaks_both_languages_on_an_origin_the_policy_refuses(self):
        self.servers.drop(PANEL_HOST)
        program = self.launch()
        window = self.window_of(program)
        self.error_page_shown(program)
        page = self.run_js(program, """
            const texts = {};
            for (const id of %s) texts[id] = document.getElementById(id).textContent;
            let refusal = null;
            try { await window.__ORVEL_IPC__.invoke("core:app.name", {}); }
            catch (error) { refusal = String(error); }
            await document.fonts.ready;
            await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
            return {texts, origin: self.origin, dir: document.documentElement.dir,
                    lang: document.documentElement.lang,
                    enDir: getComputedStyle(document.getElementById("text-en")).direction,
                    faDir: getComputedStyle(document.getElementById("text-fa")).direction,
                    scripts: document.scripts.length, refusal};
        """ % list(ERROR_TEXTS))
        self.assertEqual(page["texts"], ERROR_TEXTS)
        self.assertEqual((page["dir"], page["lang"], page["faDir"], page["enDir"]),
                         ("rtl", "fa", "rtl", "ltr"))
        self.assertEqual(page["scripts"], 0)
        # Opaque: neither the panel's origin nor the app-local one, so no call is admitted.
        self.assertEqual(page["origin"], "null")
        self.assertEqual(page["refusal"], "Command core:app.name not allowed by ACL")

        shot_dir = build_path("tests", "e2e", "screenshots")
        os.makedirs(shot_dir, exist_ok=True)
        shot = os.path.join(shot_dir, "network-retry-error-page.png")
        dump = subprocess.run(["xwd", "-silent", "-id", str(window.id)],
                              env=self.display.env(), capture_output=True, check=True).stdout
        with open(shot, "wb") as f:
            f.write(xwd.xwd_to_png(dump))
        print("error page screenshot: %s" % shot)

    def test_faults_of_every_kind_show_the_error_page_and_closing_ends_the_wait(self):
        resetting, closing = DroppingProxy(reset=True), DroppingProxy(reset=False)
        for proxy in (resetting, closing):
            self.addCleanup(proxy.close)
        cases = [
            # (fault, environment, words of the error that the window names)
            ("name does not resolve", {"PLATFORM_TEST_PROXY": None}, "Error resolving"),
            ("connection refused",
             {"PLATFORM_TEST_PROXY": "http://127.0.0.1:%d" % free_port()}, "Connection refused"),
            ("connection reset", {"PLATFORM_TEST_PROXY": resetting.url}, "Connection reset"),
            ("connection closed unanswered", {"PLATFORM_TEST_PROXY": closing.url},
             "Connection terminated unexpectedly"),
            # The tunnel opens and the server hangs up before the TLS handshake.
            ("dropped by the server", {}, "TLS"),
        ]
        self.servers.drop(PANEL_HOST)
        for fault, env, words in cases:
            with self.subTest(fault=fault):
                program = self.launch(env=env, probe=False)
                self.window_of(program)
                program.wait_for_stderr(CANNOT_REACH)
                [line] = [l for l in program.stderr.splitlines() if l.startswith(CANNOT_REACH)]
                self.assertIn(words, line)
                # Closed while the next try waits: the program ends at once and cleanly, and
                # the class's clean-up finds nothing of it left running.
                self.close_and_wait(program)
                self.assertNotIn("CRITICAL", program.stderr)
        for proxy in (resetting, closing):
            self.assertGreaterEqual(proxy.accepted, 1)

    def test_answers_and_frames_are_not_retried(self):
        busy = Response("<!doctype html><p>busy</p><script>%s\nreport('busy', {});</script>"
                        % PAGE_REPORT_JS, status=503)
        framed = html(PANEL_PAGE + '<iframe src="https://%s/frame"></iframe>' % FRAME_HOST)
        cases = [
            # (case, panel response, environment, host to watch, report of a shown panel)
            ("the server's own 503 page", busy, None, PANEL_HOST, "busy"),
            ("an inner frame whose server drops connections", framed, None, FRAME_HOST, "panel"),
        ]
        self.servers.drop(FRAME_HOST)
        for case, response, env, watched, shown in cases:
            with self.subTest(case=case):
                self.servers.route(PANEL_HOST, PANEL_PATH, response)
                connects = lambda: sum(1 for c in self.servers.connects
                                       if c.startswith(watched + ":"))
                before, gets = connects(), self.panel_gets()
                program = self.launch(env=env)
                self.window_of(program)
                wait_until(lambda: connects() > before, what="a connection to " + watched)
                if shown:
                    self.wait_for_report(lambda r: r["kind"] == shown and r["_time"] >
                                         program.started)
                # The first load's own connections are done by then; a retry would come 1 and
                # then 2 s after the failure, inside the next 4 s.
                time.sleep(2)
                settled = connects()
                time.sleep(4)
                self.assertEqual(connects(), settled)
                self.assertNotIn("cannot reach", program.stderr)
                if env is None:
                    self.assertEqual(self.panel_gets(), gets + 1)
                self.close_and_wait(program)

    def test_a_panel_that_cached_itself_opens_from_its_worker_with_the_server_gone(self):
        self.servers.route(PANEL_HOST, PANEL_PATH, html(OFFLINE_PANEL_PAGE))
        self.servers.route(PANEL_HOST, SW_PATH, js(SERVICE_WORKER))
        home = self.new_home()
        first = self.launch(home=home)
        self.window_of(first)
        self.wait_for_report(lambda r: r["kind"] == "worker-ready", timeout=30)
        self.close_and_wait(first)

        self.servers.drop(PANEL_HOST)
        gets = self.panel_gets()
        second = self.launch(home=home)
        self.window_of(second)
        opened = self.panel_report(second.started, timeout=30)
        self.assertEqual((opened["href"], opened["name"], opened["bridge"], opened["controlled"]),
                         (PANEL_URL, "Orvel-whiteboard", True, True))
        self.assertEqual(self.panel_gets(), gets)
        self.assertNotIn("cannot reach", second.stderr)
        self.close_and_wait(second)


if __name__ == "__main__":
    unittest.main()
