"""The harness itself, driven through the bare WebKitGTK program of the start-up benchmark: if
these fail, every other end-to-end failure is suspect."""

import io
import os
import subprocess
import unittest
import urllib.parse

from harness import E2ECase, JsError, MapWatcher, build_path, html
from harness import leftovers

REPORTING_PAGE = """<!doctype html><script>
fetch("https://harness.test/__report", {method: "POST", headers: {"Content-Type": "text/plain"},
      body: JSON.stringify({kind: "page", origin: location.origin, secure: isSecureContext})});
addEventListener("load", () => fetch("https://harness.test/__beacon?name=load"));
</script>"""


class HarnessTest(E2ECase):
    def bare(self, url, **kw):
        kw.setdefault("probe", False)
        return self.launch(build_path("bench", "bare_webkit"), [url], **kw)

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

    def test_reports_arrive_from_an_opaque_origin(self):
        # A sandboxed frame's origin is "null"; the report URL must still take its POST.
        self.servers.page("https://other.example/", '<iframe sandbox="allow-scripts" srcdoc="%s">'
                          '</iframe>' % REPORTING_PAGE.replace('"', "&quot;"))
        self.bare("https://other.example/")
        self.servers.wait_for_report(lambda r: r["origin"] == "null")
        request = self.servers.wait_for_request(lambda r: r.path == "/__report")
        self.assertEqual(request.headers.get("origin"), "null")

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

    def test_probe_reports_every_frame_and_runs_scripts_in_the_top_one(self):
        self.servers.page("https://panel.orvel.example/", '<iframe src="https://x.orvel.example/">'
                          '</iframe>')
        self.servers.page("https://x.orvel.example/", "<p>inner</p>")
        program = self.bare("https://panel.orvel.example/", probe=True)
        for href, top in (("https://panel.orvel.example/", True),
                          ("https://x.orvel.example/", False)):
            with self.subTest(href=href):
                start = self.wait_for_report(lambda r: r["kind"] == "start" and r["href"] == href,
                                             program=program)
                self.assertEqual((start["top"], start["readyState"]), (top, "loading"))
        self.assertEqual(self.run_js(program, "return [location.host, 1 + 1];"),
                         ["panel.orvel.example", 2])
        self.assertIsNone(self.run_js(program, "await new Promise(r => setTimeout(r, 10));"))
        with self.assertRaisesRegex(JsError, "boom"):
            self.run_js(program, 'throw new Error("boom");')

    def test_stand_ins_record_calls_and_replace_the_path(self):
        stand_ins = self.stand_ins()
        stand_ins.add("spd-say", status=3, stdout="spoken\n")
        stand_ins.link("which")
        home = self.new_home()
        script = 'which spd-say && which xdg-open; spd-say -r 10 "a b"'
        program = self.launch("/bin/sh", ["-c", script], home=home, probe=False,
                              env={"PATH": stand_ins.dir})
        self.assertEqual(program.wait(), 3)
        self.assertEqual(program.stdout, os.path.join(stand_ins.dir, "spd-say") + "\nspoken\n")
        call = stand_ins.wait_for_call(name="spd-say")
        self.assertEqual(call["argv"], ["-r", "10", "a b"])
        self.assertEqual(call["env"]["TMPDIR"], home.tmp)
        self.assertGreaterEqual(call["time"], program.started)



class LeftoverCheckTest(unittest.TestCase):
    """The check at the end of every E2ECase class: a process one of its tests started and
    left running fails the class, and is ended."""

    def test_a_process_left_behind_fails_its_class_and_is_ended(self):
        started = []

        class LeavesOne(E2ECase):
            def test_program_and_a_detached_child(self):
                # A launch with its session bus leaves nothing once killed; the detached child
                # of the test (a new session, so no process group kill reaches it) does.
                program = self.launch(build_path("bench", "bare_webkit"), ["about:blank"],
                                      probe=False)
                self.window_of(program)
                started.append(subprocess.Popen(
                    ["sleep", "60"], env={"PATH": os.environ["PATH"],
                                          leftovers.MARKER: self.marker},
                    start_new_session=True))

        out = io.StringIO()
        result = unittest.TextTestRunner(stream=out).run(
            unittest.defaultTestLoader.loadTestsFromTestCase(LeavesOne))
        [child] = started
        self.addCleanup(child.wait)
        self.assertEqual(len(result.failures), 0, out.getvalue())
        self.assertEqual(len(result.errors), 1, out.getvalue())
        message = result.errors[0][1]
        self.assertIn("processes left behind by LeavesOne", message)
        self.assertIn("%d sleep 60" % child.pid, message)
        self.assertNotIn("dbus-daemon", message)
        self.assertEqual(child.wait(5), -9)


if __name__ == "__main__":
    unittest.main()
