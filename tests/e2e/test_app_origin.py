"""The app-local origin answers the placeholder page for every path, as it is packaged."""

import base64
import json
import unittest

from harness import E2ECase, source_path
from shell import APP_ORIGIN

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
                if answer["header"] is not None:
                    self.assertEqual(answer["header"].split(";")[0].strip(), "text/html")
                self.assertIsNone(answer["csp"])
                self.assertEqual(base64.b64decode(answer["body"]), packaged)


if __name__ == "__main__":
    unittest.main()
