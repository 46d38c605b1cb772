"""How the process ends: closing the window, and the fatal start-up failures."""

import unittest

from harness import E2ECase, MapWatcher, html, wait_until
from shell import PANEL_HOST, PANEL_PATH, PANEL_URL, SETUP_FAILED


class CloseTest(E2ECase):
    """Closing the window, like the title bar's close button, ends the process with status 0,
    whatever the window shows."""

    def close_once_shown(self, program, shown):
        window = self.window_of(program)
        wait_until(shown, what="the page to be shown")
        window.close()
        self.assertEqual(program.wait(), 0, program.stderr)
        self.assertFalse(window.exists())

    def loaded(self, program):
        return lambda: any(r.get("launch") == program.launch and r.get("kind") == "load"
                           and r.get("top") for r in self.servers.reports)

    def test_panel(self):
        self.servers.page(PANEL_URL, html("<p>panel</p>"))
        program = self.launch()
        self.close_once_shown(program, self.loaded(program))

    def test_placeholder(self):
        program = self.launch(self.program_path("orvel-e2e-empty"))
        self.close_once_shown(program, self.loaded(program))

    def test_page_not_found(self):
        program = self.launch()  # no page registered: the servers answer 404
        self.close_once_shown(program, lambda: self.servers.requests(
            lambda r: r.host == PANEL_HOST and r.path == PANEL_PATH))

    def test_unreachable_host(self):
        self.servers.unreachable.add(PANEL_HOST)
        program = self.launch()
        self.close_once_shown(program, lambda: any(
            c.startswith(PANEL_HOST + ":") for c in self.servers.connects))


class StartFailureTest(E2ECase):
    """Start-up failures abort the process before any window is shown."""

    def launch_expecting_abort(self, **launch_args):
        watcher = MapWatcher(self.display.name)
        program = self.launch(**launch_args)
        try:
            program.wait()
        finally:
            mapped = watcher.stop()
        self.assertTrue(program.aborted, "status %s, stderr:\n%s" % (program.returncode,
                                                                     program.stderr))
        self.assertEqual(mapped, [], "a window was shown")
        return program

    def test_without_a_display(self):
        program = self.launch_expecting_abort(display=False, env={"WAYLAND_DISPLAY": None})
        # The fixed text, then the cause.
        self.assertRegex(program.stderr, SETUP_FAILED + r"\S")


class TwoLaunchesTest(E2ECase):
    def test_two_launches_give_two_independent_windows(self):
        self.servers.page(PANEL_URL, html("<p>panel</p>"))
        home = self.new_home()
        first, second = self.launch(home=home), self.launch(home=home)
        windows = [self.window_of(first), self.window_of(second)]
        self.assertNotEqual(first.pid, second.pid)
        self.assertNotEqual(windows[0], windows[1])
        windows[0].close()
        self.assertEqual(first.wait(), 0)
        # The second copy is on its own: still running, its window still shown.
        self.assertIsNone(second.returncode)
        self.assertTrue(windows[1].viewable())
        windows[1].close()
        self.assertEqual(second.wait(), 0)


if __name__ == "__main__":
    unittest.main()
