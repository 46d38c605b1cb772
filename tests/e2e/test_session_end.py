"""The end of a session (SIGTERM at a logout, SIGHUP from a closed terminal, SIGINT from ^C) ends
the program the way closing its window does: the engine's data is written, and the exit status
says which signal asked (128 + its number)."""

import os
import signal
import time
import unittest

from harness import E2ECase, html, wait_until
from shell import PANEL_HOST, PANEL_PATH
from stored_panel import route_stored_panel

class SessionEndTest(E2ECase):
    def test_each_signal_closes_the_window_and_says_so_in_the_status(self):
        self.servers.route(PANEL_HOST, PANEL_PATH, html("<!doctype html><p>panel</p>"))
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                program = self.launch()
                window = self.window_of(program)
                self.wait_for_report(lambda r: r["kind"] == "load" and r["top"], program=program)
                sent = time.monotonic()
                os.kill(program.pid, sig)
                self.assertEqual(program.wait(timeout=10), 128 + sig, program.stderr)
                self.assertLess(time.monotonic() - sent, 5)
                self.assertFalse(window.exists())
                self.assertIn("ending on signal %d" % sig, program.stderr)
                wait_until(lambda: not program.group_alive(), timeout=5,
                           what="the web and network processes to end with it")

    def test_what_the_page_stored_survives_a_logout(self):
        home = self.new_home()
        route_stored_panel(self.servers)

        first = self.launch(home=home)
        self.window_of(first)
        self.servers.wait_for_report(lambda r: r["kind"] == "stored")
        os.kill(first.pid, signal.SIGTERM)
        self.assertEqual(first.wait(), 128 + signal.SIGTERM, first.stderr)

        self.launch(home=home)
        report = self.servers.wait_for_report(lambda r: r["kind"] == "read")
        self.assertEqual((report["cookie"], report["stored"]), ("login=e2e", "kept"))


if __name__ == "__main__":
    unittest.main()
