"""Full screen in the real window: a frame of another site inside the panel, clicked by the
user, cannot fill the screen with a page of its own that hides whose it is; the panel's own
document still can."""

import subprocess
import time
import unittest

from harness import PAGE_REPORT_JS, E2ECase, html
from shell import PANEL_URL

FOREIGN = "https://other.example"

# One big button at the top left that asks for full screen, and says afterwards what it got.
BUTTON = """<!doctype html><body style="margin:0">
<button id="b" style="width:400px;height:200px">play</button>
<script>%s
document.getElementById("b").addEventListener("click", () => {
  document.documentElement.requestFullscreen().then(() => "granted", (e) => "refused: " + e)
    .then((asked) => setTimeout(() => report("fullscreen", {
      asked, element: document.fullscreenElement !== null}), 1500));
});
</script>""" % PAGE_REPORT_JS

IN_A_FRAME = """<!doctype html><body style="margin:0">
<iframe src="%s/player" allowfullscreen style="width:400px;height:200px;border:0"></iframe>
""" % FOREIGN


class FrameFullscreenTest(E2ECase):
    def click_at_the_top_left(self, program):
        window = self.window_of(program)
        info = window.info()
        x, y = int(info["Absolute upper-left X"]) + 200, int(info["Absolute upper-left Y"]) + 100
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"],
                       env=self.display.env(), check=True)
        return window

    def run_case(self, panel, loaded):
        self.servers.page(PANEL_URL, html(panel))
        self.servers.page(FOREIGN + "/player", html(BUTTON))
        program = self.launch()
        self.wait_for_report(lambda r: r["kind"] == "load" and r["href"] == loaded,
                             program=program)
        window = self.click_at_the_top_left(program)
        report = self.servers.wait_for_report(lambda r: r["kind"] == "fullscreen")
        time.sleep(0.5)
        return report, "_NET_WM_STATE_FULLSCREEN" in window.state()

    def test_a_foreign_frame_clicked_by_the_user_does_not_stay_full_screen(self):
        report, fullscreen = self.run_case(IN_A_FRAME, FOREIGN + "/player")
        self.assertEqual((report["href"], report["element"], fullscreen),
                         (FOREIGN + "/player", False, False), report)

    def test_the_panels_own_document_goes_full_screen(self):
        report, fullscreen = self.run_case(BUTTON, PANEL_URL)
        self.assertEqual((report["href"], report["element"], fullscreen),
                         (PANEL_URL, True, True), report)


if __name__ == "__main__":
    unittest.main()
