"""The harness itself, driven through the bare WebKitGTK program of the start-up benchmark: if
these fail, every other end-to-end failure is suspect."""

import unittest
import urllib.parse

from harness import E2ECase, MapWatcher, build_path, html

REPORTING_PAGE = """<!doctype html><script>
fetch("https://harness.test/__report", {method: "POST", headers: {"Content-Type": "text/plain"},
      body: JSON.stringify({kind: "page", origin: location.origin, secure: isSecureContext})});
addEventListener("load", () => fetch("https://harness.test/__beacon?name=load"));
</script>"""


class HarnessTest(E2ECase):
    def bare(self, url, **kw):
        return self.launch(build_path("bench", "bare_webkit"), [url], probe=False, **kw)

    def test_https_and_http_pages_on_test_names_reach_the_servers(self):
        for url in ("https://panel.orvel.example/app/whiteboard?standalone=1",
                    "https://a.b.orvel.example:8443/x", "http://other.example/plain"):
            with self.subTest(url=url):
                self.servers.page(url, REPORTING_PAGE)
                program = self.bare(url)
                parts = urllib.parse.urlsplit(url)
                origin = "%s://%s" % (parts.scheme, parts.netloc)
                self.servers.wait_for_report(lambda r: r["origin"] == origin)
                self.servers.wait_for_report(lambda r: r.get("beacon") == "load")
                request = self.servers.wait_for_request(lambda r: r.path == parts.path)
                self.assertEqual((request.scheme, request.host, request.query),
                                 (parts.scheme, parts.hostname, parts.query))
                program.kill()
                self.servers._reports.clear()

    def test_window_is_found_maximized_and_a_polite_close_ends_the_program(self):
        self.servers.page("https://panel.orvel.example/", REPORTING_PAGE)
        watcher = MapWatcher(self.display.name)
        program = self.bare("https://panel.orvel.example/")
        window = self.window_of(program)
        self.assertEqual(window.name_bytes(), b"bare webkit")
        window.wait_until(lambda w: w.maximized(), what="maximized")
        self.assertTrue(watcher.stop())
        window.unmaximize()
        window.wait_until(lambda w: not w.maximized() and w.size() == (1280, 800),
                          what="1280x800 after unmaximize")
        window.close()
        self.assertEqual(program.wait(), 0)

    def test_no_display_means_no_window(self):
        watcher = MapWatcher(self.display.name)
        program = self.bare("https://panel.orvel.example/", display=False)
        self.assertNotEqual(program.wait(), 0)
        self.assertEqual(watcher.stop(), [])


if __name__ == "__main__":
    unittest.main()
