"""The real window when its top frame leaves the panel: a frame of another site cannot take the
window over after a click inside it, while a sign-in with another site that the panel sends the
user to works, shows that site's origin above it, and its button brings the panel back."""

import re
import subprocess
import time
import unittest

from harness import PAGE_REPORT_JS, E2ECase, html
from harness.wait import wait_until
from shell import PANEL_URL

FOREIGN = "https://other.example"
SHOWN = "test-hooks: origin strip shown Outside the panel: " + FOREIGN + " at "
HIDDEN = "test-hooks: origin strip hidden"


def button_page(script):
    """A page that is one big button at its top left, running `script` when clicked."""
    return html("""<!doctype html><body style="margin:0">
<button id="b" style="width:400px;height:200px">go</button>
<script>%s
document.getElementById("b").addEventListener("click", () => { %s });
</script>""" % (PAGE_REPORT_JS, script))


SIGN_IN = button_page('location = "/sign-in/step2";')
STEP2 = html("<!doctype html><p>step 2")


class ForeignOriginStripTest(E2ECase):
    def setUp(self):
        super().setUp()
        self.servers.page(FOREIGN + "/sign-in", SIGN_IN)
        self.servers.page(FOREIGN + "/sign-in/step2", STEP2)

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"],
                       env=self.display.env(), check=True)

    def click_in(self, window, x, y):
        info = window.info()
        self.click(int(info["Absolute upper-left X"]) + x, int(info["Absolute upper-left Y"]) + y)

    def top_loaded(self, program, href):
        return self.wait_for_report(lambda r: r["kind"] == "start" and r["top"] and
                                    r["href"] == href, program=program, what="%s on top" % href)

    def test_a_foreign_frames_top_navigation_after_a_click_in_it_does_not_happen(self):
        # The panel says it is alive twice a second, as long as it is the page on top.
        self.servers.page(PANEL_URL, html(
            '<!doctype html><body style="margin:0"><iframe src="%s/frame" '
            'style="width:400px;height:200px;border:0"></iframe><script>%s\n'
            'setInterval(() => report("panel-alive", {}), 500);</script>'
            % (FOREIGN, PAGE_REPORT_JS)))
        self.servers.page(FOREIGN + "/frame", button_page(
            'top.location = "%s/sign-in"; report("frame-clicked", {});' % FOREIGN))
        program = self.launch()
        window = self.window_of(program)
        self.wait_for_report(lambda r: r["kind"] == "load" and r["href"] == FOREIGN + "/frame",
                             program=program)
        self.click_in(window, 200, 100)
        clicked = self.servers.wait_for_report(lambda r: r["kind"] == "frame-clicked")
        time.sleep(3)
        self.assertFalse([r for r in self.servers.reports if r.get("kind") == "start" and
                          r.get("top") and r.get("href") == FOREIGN + "/sign-in"])
        self.assertNotIn(SHOWN, program.stderr)
        # The panel is still the page on top, and still runs.
        self.servers.wait_for_report(lambda r: r["kind"] == "panel-alive" and
                                     r["_time"] > clicked["_time"] + 3, what="the panel alive")

    def test_a_sign_in_the_panel_sends_the_user_to_shows_its_origin_until_the_button(self):
        self.servers.page(PANEL_URL, button_page('location = "%s/sign-in";' % FOREIGN))
        program = self.launch()
        window = self.window_of(program)
        self.top_loaded(program, PANEL_URL)
        self.click_in(window, 200, 100)
        self.top_loaded(program, FOREIGN + "/sign-in")
        program.wait_for_stderr(SHOWN)
        # The sign-in page's own navigations keep working; the strip pushed it down a little.
        self.click_in(window, 200, 150)
        self.top_loaded(program, FOREIGN + "/sign-in/step2")
        x, y = re.findall(re.escape(SHOWN) + r"(\d+) (\d+)", program.stderr)[-1]
        self.click(int(x), int(y))
        wait_until(lambda: len([r for r in self.servers.reports if r.get("kind") == "start" and
                                r.get("top") and r.get("href") == PANEL_URL and
                                r.get("launch") == program.launch]) == 2, 20,
                   what="the panel loaded again")
        wait_until(lambda: program.stderr.rstrip().endswith(HIDDEN), 10, what="the strip gone")
        self.assertIsNone(program.returncode)


    def test_a_top_frame_sent_to_an_unreachable_address_of_the_site_offers_the_way_back(self):
        # The panel sends the top frame to an address of its own site that cannot be reached.
        self.servers.drop("x.orvel.example")
        # It does so once: the panel that the button brings back stays.
        panel_loads = []

        def panel(request):
            panel_loads.append(request.path)
            script = ('onload = () => setTimeout(() => { location = '
                      '"https://x.orvel.example/"; }, 500);' if len(panel_loads) == 1 else "")
            return html("<!doctype html><script>%s</script>" % script)
        self.servers.route("panel.orvel.example", "/app/whiteboard", panel)
        program = self.launch()
        window = self.window_of(program)
        stuck = "test-hooks: origin strip shown Cannot reach https://x.orvel.example at "
        program.wait_for_stderr(stuck)
        # Tried a few times, then left alone: 1 + 2 + 4 seconds apart, and nothing after.
        time.sleep(10)
        tries = lambda: len([c for c in self.servers.connects if c.startswith("x.orvel.example:")])
        self.assertLessEqual(tries(), 4)
        x = int(re.findall(re.escape(stuck) + r"(\d+) ", program.stderr)[-1])
        self.click(x, int(window.info()["Absolute upper-left Y"]) + 20)
        wait_until(lambda: len([r for r in self.servers.reports if r.get("kind") == "start" and
                                r.get("top") and r.get("href") == PANEL_URL]) == 2, 20,
                   what="the panel loaded again")
        wait_until(lambda: program.stderr.rfind(HIDDEN) > program.stderr.rfind(stuck), 10,
                   what="the strip gone")

if __name__ == "__main__":
    unittest.main()
