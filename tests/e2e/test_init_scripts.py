"""Scripts injected at document start: the test hook's probe runs in every frame, the bridge
script in the top frame only; both before the page's first script, on every page load."""

import os
import unittest

from harness import PAGE_REPORT_JS, E2ECase, html, source_path
from shell import PANEL_URL

INNER_URL = "https://x.orvel.example/inner"
SECOND_URL = "https://panel.orvel.example/app/second"

# Each page's first script reports what the injected scripts had left on the page by then.
FIRST_SCRIPT = """<script>%s
report("first-script", {page: %%r, probe: typeof window.__harnessReport === "function",
                        bridge: window.__ORVEL_DESKTOP_BRIDGE_INSTALLED__ === true});
</script>""" % PAGE_REPORT_JS

PANEL_PAGE = ("<!doctype html>" + FIRST_SCRIPT % "panel" +
              '<iframe src="%s"></iframe>' % INNER_URL +
              # Once the inner frame has loaded too, a new page replaces this one in the top frame.
              '<script>addEventListener("load", () => { location.href = "%s"; });</script>'
              % SECOND_URL)
INNER_PAGE = "<!doctype html>" + FIRST_SCRIPT % "inner"
SECOND_PAGE = "<!doctype html>" + FIRST_SCRIPT % "second"


def bridge_is_built_in():
    with open(source_path("scripts", "bridge.js"), encoding="utf-8") as f:
        return "__ORVEL_DESKTOP_BRIDGE_INSTALLED__" in f.read()


class InitScriptTest(E2ECase):
    def setUp(self):
        super().setUp()
        self.servers.page(PANEL_URL, html(PANEL_PAGE))
        self.servers.page(INNER_URL, html(INNER_PAGE))
        self.servers.page(SECOND_URL, html(SECOND_PAGE))
        self.program = self.launch()
        self.first = {page: self.servers.wait_for_report(
            lambda r, page=page: r["kind"] == "first-script" and r["page"] == page,
            what="the first script of the %s page" % page) for page in ("panel", "inner", "second")}

    def test_probe_runs_before_the_first_script_in_every_frame_and_page(self):
        for page, report in self.first.items():
            with self.subTest(page=page):
                self.assertTrue(report["probe"])
                self.assertEqual(report["top"], page != "inner")

    def test_bridge_runs_in_the_top_frame_only_on_every_page_load(self):
        if not bridge_is_built_in():
            # TODO: scripts/bridge.js is still the empty placeholder; the real bridge sets
            # __ORVEL_DESKTOP_BRIDGE_INSTALLED__ and this test starts checking it.
            self.skipTest("the bridge script does not set __ORVEL_DESKTOP_BRIDGE_INSTALLED__ yet")
        self.assertEqual({page: r["bridge"] for page, r in self.first.items()},
                         {"panel": True, "inner": False, "second": True})


if __name__ == "__main__":
    unittest.main()
