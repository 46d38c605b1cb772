"""The panel address rule, over builds of the shell with other panel addresses (the table in
address_rule_cases.json, from which tests/e2e/CMakeLists.txt builds orvel-e2e-<name>)."""

import json
import os
import re
import unittest

from harness import E2ECase, MapWatcher, html
from shell import APP_ORIGIN, INVALID_URL

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                       "address_rule_cases.json"), encoding="utf-8") as f:
    CASES = json.load(f)


class AddressRuleTest(E2ECase):
    def run_case(self, case, program):
        if case["expect"] == "placeholder":
            report = self.wait_for_report(lambda r: r["kind"] == "load" and r["top"],
                                          program=program)
            self.assertTrue(report["href"].startswith(APP_ORIGIN + "/"), report["href"])
            self.assertTrue(self.window_of(program).viewable())
            # Nothing was fetched from the address itself: only the probe's reports went out.
            self.assertEqual([r.url for r in self.servers.requests(
                lambda r: r.time >= program.started and r.host != "harness.test")], [])
        elif case["expect"] == "loads":
            self.servers.page(case["panel_url"], html("<!doctype html><p>elsewhere</p>"))
            report = self.wait_for_report(lambda r: r["kind"] == "load" and r["top"],
                                          program=program)
            self.assertEqual(report["href"], case["panel_url"])
            self.assertTrue(self.window_of(program).viewable())
        else:
            program.wait()
            self.assertTrue(program.aborted, "status %s" % program.returncode)
            # The parser's name for the error follows the fixed text.
            self.assertRegex(program.stderr, re.escape(INVALID_URL) + r"\S")

    def test_each_panel_address(self):
        for case in CASES:
            with self.subTest(panel_url=case["panel_url"], expect=case["expect"]):
                watcher = MapWatcher(self.display.name)
                program = self.launch(self.program_path("orvel-e2e-" + case["name"]))
                try:
                    self.run_case(case, program)
                finally:
                    program.kill()
                    mapped = watcher.stop()
                if case["expect"] == "invalid":
                    self.assertEqual(mapped, [], "a window was shown")

    def test_every_case_is_known(self):
        # A new kind of expectation must come with code that checks it.
        for case in CASES:
            self.assertEqual(set(case), {"name", "panel_url", "expect"})
            self.assertIn(case["expect"], ("placeholder", "loads", "invalid"))


if __name__ == "__main__":
    unittest.main()
