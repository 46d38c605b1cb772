"""The app-local origin answers the placeholder page for every path, as it is packaged, and
nothing of it to a page of another origin: a frame of another site inside the panel cannot
show it."""

import base64
import json
import unittest

from harness import PAGE_REPORT_JS, E2ECase, html, source_path
from shell import APP_ORIGIN, PANEL_URL

PATHS = ["", "/index.html", "/index", "/other/path"]
SUFFIXES = ["", "/", "?q=1", "#f"]
URLS = [APP_ORIGIN + path + suffix for path in PATHS for suffix in SUFFIXES]

# Runs in the placeholder page, which has no script of its own: fetch each address for its
# status, headers and bytes, and open it in a frame for the media type the webview gave it.
FETCH_ALL = """
function mediaType(url) {
  return new Promise((resolve) => {
    const frame = document.createElement("iframe");
    frame.onload = () => resolve(frame.contentDocument ? frame.contentDocument.contentType : null);
    frame.src = url;
    document.documentElement.appendChild(frame);
  });
}
if (window === window.top) addEventListener("load", () => {
  Promise.all(%s.map(async (url) => {
    try {
      const response = await fetch(url);
      const bytes = new Uint8Array(await response.arrayBuffer());
      let binary = "";
      for (const b of bytes) binary += String.fromCharCode(b);
      return {url: url, status: response.status, header: response.headers.get("content-type"),
              csp: response.headers.get("content-security-policy"), body: btoa(binary),
              type: await mediaType(url)};
    } catch (error) {
      return {url: url, error: String(error)};
    }
  })).then((answers) => __harnessReport("app-origin", {answers: answers}));
});
""" % json.dumps(URLS)


class AppOriginTest(E2ECase):
    def test_every_path_answers_the_packaged_placeholder(self):
        program = self.launch(self.program_path("orvel-e2e-empty"), probe_extra=FETCH_ALL)
        report = self.wait_for_report(lambda r: r["kind"] == "app-origin", program=program)
        with open(source_path("dist-stub", "index.html"), "rb") as f:
            packaged = f.read()
        self.assertEqual([a["url"] for a in report["answers"]], URLS)
        for answer in report["answers"]:
            with self.subTest(url=answer["url"]):
                self.assertNotIn("error", answer)
                self.assertEqual(answer["status"], 200)
                self.assertEqual(answer["type"], "text/html")
                self.assertEqual(answer["header"].split(";")[0].strip(), "text/html")
                self.assertIsNone(answer["csp"])
                self.assertEqual(base64.b64decode(answer["body"]), packaged)

    def test_a_foreign_frame_in_the_panel_cannot_frame_the_app_local_page(self):
        self.servers.page(PANEL_URL, html(
            '<!doctype html><iframe src="https://other.example/frame"></iframe>'))
        self.servers.page("https://other.example/frame", html(
            '<!doctype html><iframe src="%s/index.html" style="opacity:0"></iframe>'
            '<script>%s\nonload = () => setTimeout(() => report("frame-loaded", {}), 500);'
            '</script>' % (APP_ORIGIN, PAGE_REPORT_JS)))
        program = self.launch()
        self.servers.wait_for_report(lambda r: r["kind"] == "frame-loaded")
        # The probe reports every document's start, in every frame.
        self.assertEqual([r["href"] for r in self.servers.reports if r.get("kind") == "start"
                          and r["href"].startswith(APP_ORIGIN)], [])


if __name__ == "__main__":
    unittest.main()
