"""The panel's channel in the real window after its document moved to another web process: a
sign-in page that sends Cross-Origin-Opener-Policy, a panel that sends it itself, and a panel
that comes back from the back/forward cache all have calls that answer and events that arrive."""

import re
import subprocess
import unittest

from harness import PAGE_REPORT_JS, E2ECase, Response, html
from harness.wait import wait_until
from shell import PANEL_URL

FOREIGN = "https://other.example"
COOP = [("Cross-Origin-Opener-Policy", "same-origin")]
SHOWN = "test-hooks: origin strip shown Outside the panel: " + FOREIGN + " at "

# Each load of the panel tries its channel, a call and an event, with a bound, and says what
# it got; after a restore from the back/forward cache it tries the listener it had before.
PANEL = """<!doctype html><body style="margin:0"><script>%s
const ipc = window.__ORVEL_IPC__;
const bound = (p) => Promise.race([p.then((v) => ({ok: v}), (e) => ({refused: String(e)})),
                                   new Promise((r) => setTimeout(() => r("no answer"), 5000))]);
const got = [];
let listening = null;
async function check(label) {
  const name = await bound(ipc.invoke("core:app.name"));
  const refused = await bound(ipc.invoke("core:window.close"));
  if (!listening) listening = await bound(ipc.listen("orvel://swap-test", (e) => got.push(e.payload)));
  const before = got.length;
  const emitted = await bound(ipc.emit("orvel://swap-test", {label}));
  for (let i = 0; i < 100 && got.length === before; i++) await new Promise((r) => setTimeout(r, 50));
  await report("panel", {label, name, refused: "refused" in refused, listening: "ok" in listening,
                         emitted: "ok" in emitted, event: got.slice(before)});
}
addEventListener("pageshow", (e) => check(e.persisted ? "restored" : "loaded"));
</script>""" % PAGE_REPORT_JS


class ProcessSwapTest(E2ECase):
    def panel_reports(self, count):
        reports = lambda: [r for r in self.servers.reports if r.get("kind") == "panel"]
        return wait_until(lambda: len(reports()) >= count and reports(), 30,
                          what="%d reports of the panel" % count)

    def assert_channel_works(self, report, label):
        self.assertEqual((report["label"], report["name"], report["refused"], report["listening"],
                          report["emitted"], report["event"]),
                         (label, {"ok": "Orvel-whiteboard"}, True, True, True, [{"label": label}]),
                         report)

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"],
                       env=self.display.env(), check=True)

    def go_to_sign_in(self, program):
        self.assert_channel_works(self.panel_reports(1)[0], "loaded")
        self.run_js(program, 'setTimeout(() => { location = "%s/sign-in"; }, 100); return 1;'
                    % FOREIGN)

    def test_back_from_a_sign_in_with_coop_by_its_redirect(self):
        self.servers.page(PANEL_URL, html(PANEL))
        self.servers.page(FOREIGN + "/sign-in", html(
            '<!doctype html><p>sign in<script>location = "/sign-in/done";</script>', headers=COOP))
        self.servers.page(FOREIGN + "/sign-in/done", Response(
            "", status=302, headers=COOP + [("Location", PANEL_URL)]))
        program = self.launch()
        self.go_to_sign_in(program)
        self.assert_channel_works(self.panel_reports(2)[1], "loaded")

    def test_back_from_a_sign_in_with_coop_by_the_strips_button(self):
        self.servers.page(PANEL_URL, html(PANEL))
        self.servers.page(FOREIGN + "/sign-in", html("<!doctype html><p>sign in", headers=COOP))
        program = self.launch()
        self.go_to_sign_in(program)
        program.wait_for_stderr(SHOWN)
        # The button sits at the right end of the strip, at the top of the window's content;
        # the strip's first report may come before it has its place.
        x = int(re.findall(re.escape(SHOWN) + r"(\d+) ", program.stderr)[-1])
        y = int(self.window_of(program).info()["Absolute upper-left Y"]) + 20
        self.click(int(x), int(y))
        self.assert_channel_works(self.panel_reports(2)[1], "loaded")

    def test_a_panel_served_with_coop_works_from_its_first_load(self):
        self.servers.page(PANEL_URL, html(PANEL, headers=COOP))
        program = self.launch()
        self.assert_channel_works(self.panel_reports(1)[0], "loaded")

    def test_listeners_receive_after_a_restore_from_the_back_forward_cache(self):
        # Cacheable, so that the engine may keep the document for going back.
        self.servers.page(PANEL_URL, html(PANEL, headers=[("Cache-Control", "private, max-age=0")]))
        self.servers.page(FOREIGN + "/page", html(
            "<!doctype html><script>setTimeout(() => history.back(), 300);</script>",
            headers=[("Cache-Control", "private, max-age=0")]))
        program = self.launch()
        self.assert_channel_works(self.panel_reports(1)[0], "loaded")
        self.run_js(program, 'setTimeout(() => { location = "%s/page"; }, 100); return 1;'
                    % FOREIGN)
        second = self.panel_reports(2)[1]
        # Only a restore shows the fault; a fresh load would pass the same checks.
        self.assertEqual(second["label"], "restored", "the panel was not kept for going back")
        self.assert_channel_works(second, "restored")


if __name__ == "__main__":
    unittest.main()
