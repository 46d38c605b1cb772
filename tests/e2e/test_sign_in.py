"""HTTP sign-in challenges in the real window: a hidden frame of another site cannot raise a
sign-in prompt over the panel, while a challenge of the panel's own host still reaches the
engine's prompt."""

import unittest

from harness import PAGE_REPORT_JS, E2ECase, html
from shell import PANEL_HOST, PANEL_URL

UNAUTHORIZED_PAGE = "<!doctype html><script>%s\nreport('401-page', {});</script>" % PAGE_REPORT_JS
# What the test build writes once the engine's prompt is up inside the view.
PROMPT = "test-hooks: view child WebKitAuthenticationDialog"
CHALLENGE = [("WWW-Authenticate", 'Basic realm="session expired, sign in again"')]


def panel_page(frame_url):
    return html('<!doctype html><iframe src="%s" style="width:1px;height:1px;border:0"></iframe>'
                % frame_url)


class SignInTest(E2ECase):
    def challenge(self, host):
        """Serves /private on host: a 401 page with a Basic challenge."""
        self.servers.route(host, "/private", html(UNAUTHORIZED_PAGE, status=401,
                                                  headers=CHALLENGE))

    def test_a_foreign_frame_gets_its_401_page_and_no_prompt(self):
        self.challenge("other.example")
        self.servers.page(PANEL_URL, panel_page("https://other.example/private"))
        program = self.launch()
        report = self.servers.wait_for_report(lambda r: r["kind"] == "401-page")
        self.assertEqual(report["href"], "https://other.example/private")
        self.assertIsNone(program.returncode)
        # The challenge stopped before the engine's prompt: the test build's hook never ran.
        self.assertNotIn("test-hooks: view child", program.stderr)

    def test_the_panel_hosts_challenge_reaches_the_engines_prompt(self):
        self.challenge(PANEL_HOST)
        self.servers.page(PANEL_URL, panel_page("https://%s/private" % PANEL_HOST))
        program = self.launch()
        program.wait_for_stderr(PROMPT)
        self.assertFalse(any(r["kind"] == "401-page" for r in self.servers.reports))

if __name__ == "__main__":
    unittest.main()
