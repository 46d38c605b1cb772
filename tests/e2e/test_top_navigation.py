"""The top frame in the real window goes only where the panel sends it: a frame inside the panel
that sets `top.location`, with or without the user's click inside it, leaves the panel where it
is, even for an address of the panel's own site, and its request never reaches the server (a
logout address would act on it); a frame of the panel's own origin still moves it."""

import subprocess
import unittest

from harness import PAGE_REPORT_JS, E2ECase, html
from harness.wait import wait_until
from shell import PANEL_HOST, PANEL_URL

FOREIGN = "https://other.example"
OWN = "https://" + PANEL_HOST
TURNED_DOWN = "turned down a load of the top frame that its page did not start: "

# The panel: a frame at its top left, and a report twice a second naming this very document.
PANEL_PAGE = """<!doctype html><body style="margin:0">
<iframe src="%%s" style="position:absolute;left:0;top:0;width:400px;height:200px;border:0">
</iframe><script>%s
const id = Math.random();
setInterval(() => report("panel-alive", {id}), 500);
</script>""" % PAGE_REPORT_JS

# The frame: one big button; it sends the top frame to the address in its fragment at once, or
# when clicked.
FRAME_PAGE = """<!doctype html><body style="margin:0">
<button id="b" style="width:400px;height:200px">next</button><script>%s
const [when, target] = decodeURIComponent(location.hash.slice(1)).split(" ");
const go = () => { top.location = target; report("frame-went", {}); };
if (when === "click") document.getElementById("b").addEventListener("click", go);
else onload = () => setTimeout(go, 300);
</script>""" % PAGE_REPORT_JS


class TopNavigationTest(E2ECase):
    def setUp(self):
        super().setUp()
        self.servers.drop("x.orvel.example")
        self.servers.page(OWN + "/logout", html("<!doctype html><p>signed out"))

    def click_in(self, window, x, y):
        info = window.info()
        x, y = int(info["Absolute upper-left X"]) + x, int(info["Absolute upper-left Y"]) + y
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"],
                       env=self.display.env(), check=True)

    def tops(self, href):
        return [r for r in self.servers.reports
                if r.get("kind") == "start" and r.get("top") and r.get("href") == href]

    def go(self, frame_origin, when, target):
        """Launches the panel with a frame of `frame_origin` sending the top frame to `target`
        at once (`when` "load") or on the user's click in it ("click")."""
        self.servers.page(PANEL_URL, html(PANEL_PAGE % ("%s/frame#%s %s" % (frame_origin, when,
                                                                           target))))
        self.servers.page(frame_origin + "/frame", html(FRAME_PAGE))
        program = self.launch()
        window = self.window_of(program)
        if when == "click":
            self.servers.wait_for_report(lambda r: r["kind"] == "load" and not r["top"],
                                         what="the frame")
            self.click_in(window, 200, 100)
        went = self.servers.wait_for_report(lambda r: r["kind"] == "frame-went",
                                            what="the frame's try")
        return program, went

    def stays(self, when, target):
        program, went = self.go(FOREIGN, when, target)
        program.wait_for_stderr(TURNED_DOWN + target)
        # The same panel document, still running, some seconds on.
        self.servers.wait_for_report(
            lambda r: r["kind"] == "panel-alive" and r["_time"] > went["_time"] + 3,
            what="the panel alive")
        self.assertEqual(len({r["id"] for r in self.servers.reports
                              if r.get("kind") == "panel-alive"}), 1)
        self.assertEqual(self.tops(target), [])
        self.assertEqual(self.servers.requests(lambda r: r.url == target), [])
        self.assertEqual(len(self.tops(PANEL_URL)), 1)
        self.assertNotIn("Cannot reach", program.stderr)
        self.assertNotIn("origin strip shown", program.stderr)

    def test_unreachable_address_of_the_site_without_input(self):
        self.stays("load", "https://x.orvel.example/")

    def test_the_panels_logout_without_input(self):
        self.stays("load", OWN + "/logout")

    def test_the_panels_logout_on_a_click_in_the_frame(self):
        self.stays("click", OWN + "/logout")

    def test_the_panels_own_address_without_input(self):
        # The panel's own address again: a reload that would throw its state away.
        program, went = self.go(FOREIGN, "load", PANEL_URL)
        program.wait_for_stderr(TURNED_DOWN + PANEL_URL)
        self.servers.wait_for_report(
            lambda r: r["kind"] == "panel-alive" and r["_time"] > went["_time"] + 3,
            what="the panel alive")
        self.assertEqual(len({r["id"] for r in self.servers.reports
                              if r.get("kind") == "panel-alive"}), 1)
        self.assertEqual(len(self.servers.requests(lambda r: r.url == PANEL_URL)), 1)

    def test_a_frame_of_the_panels_origin_moves_it(self):
        program, _ = self.go(OWN, "load", OWN + "/logout")
        wait_until(lambda: self.tops(OWN + "/logout"), 20, what="the logout page on top")
        self.assertNotIn(TURNED_DOWN, program.stderr)


if __name__ == "__main__":
    unittest.main()
