"""File and colour choosers in the real window: a frame of another site inside the panel that
clicks its own file or colour input while the user's click on the panel is being handled opens
no chooser, nor does one that asks for its input's picker from a timer just after the user's
click on the panel; the panel's own file input, clicked by the user, opens one."""

import subprocess
import time
import unittest

from harness import PAGE_REPORT_JS, E2ECase, html
from harness.wait import wait_until
from harness.x11 import client_windows
from shell import PANEL_URL

FOREIGN = "https://other.example"

# The panel: a big button, its own file input, and a frame of another site below them.
PANEL_PAGE = """<!doctype html><body style="margin:0">
<button id="b" style="position:absolute;left:0;top:0;width:400px;height:200px">draw</button>
<input id="own" type="file" style="position:absolute;left:500px;top:0;width:300px;height:100px">
<iframe src="%s/frame#%%s" style="position:absolute;left:0;top:300px;width:400px;height:200px;
border:0"></iframe><script>%s
document.getElementById("b").addEventListener("click", () => report("panel-clicked", {}));
</script>""" % (FOREIGN, PAGE_REPORT_JS)

# The frame: a quiz field with a hidden input of its own, of the type its fragment names. As
# "blur <type>" it takes the focus back whenever it loses it, and on each loss clicks the
# input; as "timer <type>" a click in it asks for the input's picker 900 ms later, by which
# time the user has clicked the panel.
FRAME_PAGE = """<!doctype html><body style="margin:0">
<input id="quiz" style="width:380px;height:180px"><script>%s
const [trick, type] = decodeURIComponent(location.hash.slice(1)).split(" ");
const input = document.createElement("input");
input.type = type;
input.style.cssText = "position:absolute;left:-100px;width:10px";
document.body.appendChild(input);
const quiz = document.getElementById("quiz");
if (trick === "blur") {
  quiz.addEventListener("blur", () => {
    input.click();
    report("clicked-own-input", {});
    setTimeout(() => quiz.focus(), 0);
  });
} else {
  quiz.addEventListener("click", () => setTimeout(() => {
    try { input.showPicker(); } catch (e) { report("picker-failed", {error: String(e)}); }
    report("clicked-own-input", {});
  }, 900));
}
report("frame-ran", {});
</script>""" % PAGE_REPORT_JS


class ChooserTest(E2ECase):
    def click_in(self, window, x, y):
        info = window.info()
        x, y = int(info["Absolute upper-left X"]) + x, int(info["Absolute upper-left Y"]) + y
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"],
                       env=self.display.env(), check=True)

    def start(self, kind):
        self.servers.page(PANEL_URL, html(PANEL_PAGE % kind))
        self.servers.page(FOREIGN + "/frame", html(FRAME_PAGE))
        program = self.launch()
        window = self.window_of(program)
        self.servers.wait_for_report(lambda r: r["kind"] == "frame-ran", what="the frame")
        return program, window

    def ride(self, kind, what, trick="blur"):
        program, window = self.start(trick + " " + kind)
        # Into the quiz once, then the panel's button three times.
        self.click_in(window, 200, 400)
        for n in range(1, 4):
            self.click_in(window, 200, 100)
            wait_until(lambda: len([r for r in self.servers.reports
                                    if r.get("kind") == "panel-clicked"]) == n, 20,
                       what="panel click %d" % n)
        self.servers.wait_for_report(lambda r: r["kind"] == "clicked-own-input",
                                     what="the frame's try")
        program.wait_for_stderr("refused a %s chooser asked for by a document of %s"
                                % (what, FOREIGN))
        time.sleep(1)
        self.assertEqual(len(client_windows(self.display)), 1, "a chooser was shown")

    def test_blur_with_a_file_input(self):
        self.ride("file", "file")

    def test_blur_with_a_colour_input(self):
        self.ride("color", "colour")

    def test_a_timer_after_a_click_in_the_frame_with_a_file_input(self):
        self.ride("file", "file", trick="timer")

    def test_a_timer_after_a_click_in_the_frame_with_a_colour_input(self):
        self.ride("color", "colour", trick="timer")

    def test_the_panels_own_file_input_opens_a_chooser(self):
        _, window = self.start("blur file")
        self.click_in(window, 650, 50)
        wait_until(lambda: len(client_windows(self.display)) == 2, 20, what="the chooser")


if __name__ == "__main__":
    unittest.main()
