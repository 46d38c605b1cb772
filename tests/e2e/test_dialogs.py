"""Dialogs of a frame of another site in the real window: they never carry the panel's address,
what the user types into one goes to the frame under its own origin, and a loop of them cannot
keep the user from the panel."""

import subprocess
import unittest

from harness import PAGE_REPORT_JS, E2ECase, html, x11
from harness.wait import wait_until
from shell import PANEL_HOST, PANEL_URL

FOREIGN = "https://other.example"

PANEL_PAGE = """<!doctype html><body style="margin:0">
<iframe src="%s/frame" style="width:400px;height:200px;border:0"></iframe>""" % FOREIGN

ALERT_LOOP = """<!doctype html><script>%s
for (let i = 0; i < 30; i++) alert("alert " + i);
report("alerts-done", {});
</script>""" % PAGE_REPORT_JS

# A fresh frame for every alert, and one frame spacing its alerts out: all of them are the
# same page's foreign frames.
FRESH_FRAMES = """<!doctype html><script>%s
(async () => {
  for (let i = 0; i < 30; i++) {
    const frame = document.createElement("iframe");
    document.documentElement.appendChild(frame);
    frame.contentWindow.alert("alert " + i);
    frame.remove();
    await new Promise((r) => setTimeout(r, i %% 10 === 9 ? 1100 : 0));
  }
  report("alerts-done", {});
})();
</script>""" % PAGE_REPORT_JS

PROMPT = """<!doctype html><script>%s
report("prompt-answer", {value: prompt("Your panel password", "")});
</script>""" % PAGE_REPORT_JS


class ForeignDialogTest(E2ECase):
    def start(self, frame_page):
        self.servers.page(PANEL_URL, html(PANEL_PAGE))
        self.servers.page(FOREIGN + "/frame", html(frame_page))
        program = self.launch()
        return program, self.window_of(program)

    def dialogs(self, program, main):
        return [w for w in x11.windows_of(self.display, program.pid) if w != main]

    def press(self, window, *keys):
        subprocess.run(["xdotool", "windowactivate", "--sync", str(window.id), *keys],
                       env=self.display.env(), check=True)

    def assert_titled_with_the_frame(self, dialog):
        name = dialog.name()
        self.assertIn(FOREIGN, name)
        self.assertNotIn(PANEL_HOST, name)

    def test_a_loop_of_alerts_shows_three_at_most(self):
        self.dismiss_all(ALERT_LOOP, 3)

    def test_thirty_alerts_from_fresh_frames_show_three_at_most(self):
        self.dismiss_all(FRESH_FRAMES, 3)

    def dismiss_all(self, frame_page, most):
        program, main = self.start(frame_page)
        done = lambda: any(r.get("kind") == "alerts-done" for r in self.servers.reports)
        presses = 0
        while not done():
            dialog = wait_until(lambda: self.dialogs(program, main) or done(), 20,
                                what="an alert, or the frame's loop ending")
            if dialog is True:
                break
            self.assertLess(presses, most, "alert %d was shown" % (presses + 1))
            self.assert_titled_with_the_frame(dialog[0])
            self.press(dialog[0], "key", "Return")
            presses += 1
            wait_until(lambda: not dialog[0].exists(), 10, what="the alert to close")
        self.assertLessEqual(presses, most)
        # The panel's scripts run, and its calls are answered, again.
        self.assertEqual(self.run_js(program, 'return await window.__ORVEL_IPC__.invoke('
                                              '"core:app.name");', timeout=10),
                         "Orvel-whiteboard")
        main.close()
        self.assertEqual(program.wait(20), 0)

    def test_a_prompt_is_titled_with_the_frames_origin_and_answers_the_frame(self):
        program, main = self.start(PROMPT)
        dialog = wait_until(lambda: self.dialogs(program, main), 20, what="the prompt")[0]
        for window in x11.windows_of(self.display, program.pid):
            self.assertNotIn(PANEL_HOST, window.name() if window != main else "")
        self.assert_titled_with_the_frame(dialog)
        self.press(dialog, "type", "--delay", "20", "hunter2")
        self.press(dialog, "key", "Return")
        report = self.servers.wait_for_report(lambda r: r["kind"] == "prompt-answer")
        self.assertEqual((report["href"], report["value"]), (FOREIGN + "/frame", "hunter2"))


if __name__ == "__main__":
    unittest.main()
