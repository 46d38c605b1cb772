"""Who may invoke commands, judged in the real window: pages on many origins call through the page
interface (or around it) and report what they were answered. A stand-in `spd-say`, first on
PATH, records every start, so that a refused call can be shown to have reached no native code."""

import json
import os
import shutil
import stat
import tempfile
import time
import unittest
import urllib.parse

from harness import PAGE_REPORT_JS, E2ECase, html, wait_until
from shell import APP_ORIGIN, PANEL_URL

REFUSED = "Command %s not allowed by ACL"

# The page side of every case: runs CALLS through the page interface, reports the answers as
# {name: {ok, value}} and then goes on to NEXT, if any. An argument {"$bytes": [...]} is sent as
# a Uint8Array.
CALLER_JS = PAGE_REPORT_JS + """
const ipc = window.__ORVEL_IPC__;
const firstSeen = typeof ipc === "object" && typeof ipc.invoke === "function";
function decodeArgs(args) {
  if (args && args.$bytes) return new Uint8Array(args.$bytes);
  if (args && args.$bigint) return {n: 1n};
  return args;
}
async function call(cmd, args) {
  try {
    return {ok: true, value: await ipc.invoke(cmd, decodeArgs(args))};
  } catch (e) {
    return {ok: false, value: e instanceof Error ? "Error: " + e.message : e};
  }
}
async function runCalls(calls) {
  const results = {};
  for (const [name, cmd, args] of calls) results[name] = await call(cmd, args);
  return results;
}
"""


def caller_page(page, calls, next_url=None, extra_body=""):
    return html("<!doctype html><script>%s\n(async () => {\n"
                "  const results = await runCalls(%s);\n"
                "  await report('calls', {page: %s, interfaceFirst: firstSeen, origin: location.origin,"
                " results});\n"
                "  %s\n})();</script>%s"
                % (CALLER_JS, json.dumps(calls), json.dumps(page),
                   "location.href = %s;" % json.dumps(next_url) if next_url else "",
                   extra_body))


def origin_of(url):
    parts = urllib.parse.urlsplit(url)
    return "%s://%s" % (parts.scheme, parts.hostname)


def stand_in_speech(test):
    """A directory holding an `spd-say` that appends its arguments to a log, and the log."""
    directory = tempfile.mkdtemp(prefix="e2e-speech-")
    log = os.path.join(directory, "spd-say.log")
    script = os.path.join(directory, "spd-say")
    with open(script, "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> %s\n' % log)
    os.chmod(script, stat.S_IRWXU)
    open(log, "w").close()
    test.addCleanup(shutil.rmtree, directory, ignore_errors=True)
    return directory, log


def spoken(log):
    with open(log) as f:
        return f.read()


def wait_for_text(log, text, timeout=10):
    """The log, once it holds text; fails the test, naming the text, when it never does."""
    wait_until(lambda: text in spoken(log), timeout, what="%r in the speech log" % text)
    return log


class PolicyCase(E2ECase):
    def reports_of(self, page, timeout=20):
        return self.servers.wait_for_report(
            lambda r: r["kind"] == "calls" and r["page"] == page, timeout,
            what="the answers of page %s" % page)


class OriginTest(PolicyCase):
    """The panel page walks through pages of many origins; each calls tts_available and
    core:app.name and moves on to the next."""

    # (name, address, admitted)
    PAGES = [
        ("panel", PANEL_URL, True),
        ("panel other path", "https://panel.orvel.example/elsewhere/deep/page?x=1&y=2#frag", True),
        ("panel root", "https://panel.orvel.example/", True),
        ("subdomain two levels down", "https://a.b.orvel.example/any/path?q#f", True),
        ("http on the panel host", "http://panel.orvel.example/app/plain-http", False),
        ("bare product domain", "https://orvel.example/app/bare", False),
        ("look-alike domain", "https://evilorvel.example/app/look-alike", False),
        ("other site", "https://other.example/", False),
        ("panel host as userinfo", "https://panel.orvel.example@other.example/userinfo", False),
        ("panel address in the query", "https://other.example/q?https://panel.orvel.example/",
         False),
        ("panel address in the fragment", "https://other.example/f#https://panel.orvel.example",
         False),
        # Last: the panel page itself after it navigated away to another site.
        ("back on another site", "https://other.example/after-panel", False),
    ]
    CALLS = [["tts", "tts_available", {}], ["name", "core:app.name", {}]]

    def test_pages_are_judged_by_their_origin(self):
        for i, (name, url, _) in enumerate(self.PAGES):
            next_url = self.PAGES[i + 1][1] if i + 1 < len(self.PAGES) else None
            self.servers.page(url, caller_page(name, self.CALLS, next_url))
        self.launch()
        for name, url, admitted in self.PAGES:
            with self.subTest(page=name, url=url):
                report = self.reports_of(name)
                results = report["results"]
                self.assertEqual(report["origin"], origin_of(url))
                if admitted:
                    self.assertEqual(results["tts"]["ok"], True, results)
                    self.assertIsInstance(results["tts"]["value"], bool)
                    self.assertEqual(results["name"], {"ok": True, "value": "Orvel-whiteboard"})
                else:
                    self.assertEqual(results["tts"], {"ok": False,
                                                      "value": REFUSED % "tts_available"})
                    self.assertEqual(results["name"], {"ok": False,
                                                       "value": REFUSED % "core:app.name"})


class PanelCallsTest(PolicyCase):
    """What the panel page itself is answered."""

    def run_on_panel(self, calls, **launch):
        self.servers.page(PANEL_URL, caller_page("panel", calls))
        self.program = self.launch(**launch)
        report = self.reports_of("panel")
        return report["results"]

    def test_interface_exists_before_the_first_script(self):
        self.servers.page(PANEL_URL, caller_page("panel", []))
        self.launch()
        self.assertTrue(self.reports_of("panel")["interfaceFirst"])

    def test_names_outside_the_policy_and_layer_commands(self):
        results = self.run_on_panel([
            ["misspelt", "tts_availble", {}],
            ["wrong case", "TTS_Available", {}],
            ["trailing blank", "tts_available ", {}],
            ["query in the name", "tts_available?json&2", {}],
            ["path in the name", "tts_available/", {}],
            ["escape in the name", "tts%5Favailable", {}],
            ["unknown layer command", "core:window.destroy", {}],
            ["layer name nothing answers", "core:window.outer_size", {}],
            ["close", "core:window.close", {}],
            ["set title", "core:window.set_title", {"value": "x"}],
            ["name that is no text", "tts_available\ud800", {}],
            ["arguments JSON cannot hold", "tts_available", {"$bigint": True}],
            ["app name", "core:app.name", {}],
            ["app version", "core:app.version", {}],
            ["app identifier", "core:app.identifier", {}],
            ["title", "core:window.title", {}],
            ["data dir", "core:path.resolve_directory", {"directory": "data"}],
            ["config dir", "core:path.resolve_directory", {"directory": "config"}],
            ["no such dir", "core:path.resolve_directory", {"directory": "music"}],
            ["dir that is no text", "core:path.resolve_directory", {"directory": 5}],
        ])
        for name, command in [("misspelt", "tts_availble"), ("wrong case", "TTS_Available"),
                              ("trailing blank", "tts_available "),
                              ("query in the name", "tts_available?json&2"),
                              ("path in the name", "tts_available/"),
                              ("escape in the name", "tts%5Favailable"),
                              ("unknown layer command", "core:window.destroy"),
                              ("layer name nothing answers", "core:window.outer_size"),
                              ("close", "core:window.close"),
                              ("set title", "core:window.set_title")]:
            self.assertEqual(results[name], {"ok": False, "value": REFUSED % command}, name)
        self.assertEqual(
            {k: results[k] for k in ("app name", "app version", "app identifier", "title")},
            {"app name": {"ok": True, "value": "Orvel-whiteboard"},
             "app version": {"ok": True, "value": "1.0.0"},
             "app identifier": {"ok": True, "value": "io.orvel.desktop.whiteboard"},
             "title": {"ok": True, "value": "تختهٔ سفید"}})
        # Settled with the engine's message as a plain string, not an Error.
        for name in ("name that is no text", "arguments JSON cannot hold"):
            self.assertEqual(results[name]["ok"], False, name)
            self.assertIsInstance(results[name]["value"], str, name)
            self.assertFalse(results[name]["value"].startswith("Error: "), name)
        home = self.program.home
        self.assertEqual(results["data dir"], {
            "ok": True, "value": os.path.join(home.data, "io.orvel.desktop.whiteboard")})
        self.assertEqual(results["config dir"], {
            "ok": True, "value": os.path.join(home.config, "io.orvel.desktop.whiteboard")})
        self.assertEqual(results["no such dir"], {"ok": False, "value": "unknown directory music"})
        # The layer's commands decode their arguments as the program's do, with the same words.
        self.assertEqual(results["dir that is no text"], {
            "ok": False, "value": "invalid args `directory` for command "
            "`core:path.resolve_directory`: invalid type: integer `5`, expected a string"})
        # The refused close left the window open and the program running. A close that did
        # happen shows no sign to wait for, so the test gives it a moment.
        time.sleep(0.3)
        self.assertIsNone(self.program.returncode)

    def test_window_queries_and_the_maximize_toggle(self):
        # Polls until the window is in the wanted state, its content size settled with it.
        self.servers.page(PANEL_URL, html("""<!doctype html><script>%s
const until = async (maximized) => {
  for (let i = 0; i < 200; i++) {
    const state = await ipc.invoke("core:window.is_maximized");
    const size = await ipc.invoke("core:window.inner_size");
    const scale = await ipc.invoke("core:window.scale_factor");
    if (state === maximized && (size.width > 1280 * scale) === maximized) return {size, scale};
    await new Promise((r) => setTimeout(r, 25));
  }
  return {timedOut: "is_maximized to be " + maximized + " with a content size to match"};
};
(async () => {
  const results = {maximized: await until(true)};
  await ipc.invoke("core:window.internal_toggle_maximize");
  results.restored = await until(false);
  results.devtools = await call("core:webview.internal_toggle_devtools", {});
  await report("calls", {page: "panel", results});
})();</script>""" % CALLER_JS))
        self.launch()
        results = self.reports_of("panel")["results"]
        for state in ("maximized", "restored"):
            self.assertNotIn("timedOut", results[state], "the page waited in vain for %s"
                             % results[state].get("timedOut"))
        restored = results["restored"]
        self.assertEqual(restored["size"], {"width": 1280 * restored["scale"],
                                            "height": 800 * restored["scale"]})
        self.assertEqual(results["devtools"], {"ok": True, "value": None})

    def test_command_table_decoding_through_the_page(self):
        speech_dir, _ = stand_in_speech(self)
        results = self.run_on_panel([
            ["speak without text", "tts_speak", {}],
            ["speak with bytes", "tts_speak", {"$bytes": [1, 2, 3]}],
            ["speak null text", "tts_speak", {"text": None}],
            ["available with bytes", "tts_available", {"$bytes": [1]}],
            ["stop with bytes", "tts_stop", {"$bytes": []}],
            ["args not an object", "tts_speak", "text"],
        ], path_prepend=[speech_dir])
        self.assertEqual(results["speak without text"], {
            "ok": False, "value": "invalid args `text` for command `tts_speak`: "
                                  "command tts_speak missing required key text"})
        self.assertEqual(results["speak with bytes"], {
            "ok": False, "value": "invalid args `text` for command `tts_speak`: command tts_speak "
                                  "expected a value for key text but the IPC call used a bytes "
                                  "payload"})
        self.assertEqual(results["args not an object"], {
            "ok": False, "value": "invalid args `text` for command `tts_speak`: "
                                  "command tts_speak missing required key text"})
        self.assertFalse(results["speak null text"]["ok"])
        self.assertTrue(results["speak null text"]["value"].startswith(
            "invalid args `text` for command `tts_speak`: "), results["speak null text"])
        self.assertEqual(results["available with bytes"], {"ok": True, "value": True})
        self.assertEqual(results["stop with bytes"], {"ok": True, "value": None})

    def test_listening_to_update_progress(self):
        self.servers.page(PANEL_URL, html("<!doctype html><script>%s\n(async () => {\n"
                                          "  const got = [];\n"
                                          "  const unlisten = await ipc.listen("
                                          "'orvel://update-progress', (e) => got.push(e));\n"
                                          "  const emitted = await call('core:event.emit', "
                                          "{event: 'orvel://update-progress', payload: {n: 1}});\n"
                                          "  const begin = await call('orvel_update_begin', "
                                          "{filename: 'orvel-setup.deb', total: 8});\n"
                                          "  const chunk = await call('orvel_update_chunk', "
                                          "{data: 'QUJD'});\n"
                                          "  for (let i = 0; i < 100 && got.length < 2; i++)"
                                          " await new Promise((r) => setTimeout(r, 20));\n"
                                          "  const waited = got.length < 2;\n"
                                          "  await unlisten();\n"
                                          "  await call('core:event.emit', "
                                          "{event: 'orvel://update-progress', payload: {n: 2}});\n"
                                          "  await new Promise((r) => setTimeout(r, 300));\n"
                                          "  await report('calls', {page: 'panel', results: "
                                          "{emitted, begin, chunk, got, waited}});\n"
                                          "})();</script>" % CALLER_JS))
        self.launch()
        results = self.reports_of("panel")["results"]
        self.assertFalse(results["waited"], "the page waited in vain for two progress events: %s"
                         % results)
        self.assertEqual(results["emitted"], {"ok": True, "value": None})
        self.assertEqual(results["chunk"], {"ok": True, "value": 3}, results)
        self.assertEqual([(e["event"], e["payload"]) for e in results["got"]], [
            ("orvel://update-progress", {"n": 1}),
            ("orvel://update-progress", {"received": 3, "total": 8, "percent": 38}),
        ])
        # The page gets the progress keys in the order the payload was written.
        self.assertEqual(list(results["got"][1]["payload"]), ["received", "total", "percent"])


class DeepPayloadTest(PolicyCase):
    def test_deeply_nested_arguments_are_answered_not_fatal(self):
        # Deeper than the native side takes, yet shallow enough for the page's JSON writer.
        depth = 600
        self.servers.page(PANEL_URL, html("<!doctype html><script>%s\n(async () => {\n"
                                          "  const results = {};\n"
                                          "  let deep = [];\n"
                                          "  for (let i = 0; i < %d; i++) deep = [deep];\n"
                                          "  for (const [name, cmd, args] of [\n"
                                          "      ['emit', 'core:event.emit', {event: 'x', payload: deep}],\n"
                                          "      ['speak', 'tts_speak', {text: deep}]]) {\n"
                                          "    const r = await call(cmd, args);\n"
                                          "    results[name] = {status: r.ok ? 200 : 400,"
                                          " body: r.value};\n"
                                          "  }\n"
                                          "  results.after = await call('core:app.name', {});\n"
                                          "  await report('calls', {page: 'panel', results});\n"
                                          "})();</script>" % (CALLER_JS, depth)))
        self.program = self.launch()
        results = self.reports_of("panel")["results"]
        for name in ("emit", "speak"):
            self.assertEqual(results[name], {"status": 400, "body": "arguments nested too deeply"})
        self.assertEqual(results["after"], {"ok": True, "value": "Orvel-whiteboard"})
        self.assertIsNone(self.program.returncode)


class InnerFrameTest(PolicyCase):
    """Frames inside the panel page try every way to the native side they have."""

    FRAME_JS = PAGE_REPORT_JS + """
(async () => {
  const out = {interface: typeof window.__ORVEL_IPC__, webkit: typeof window.webkit};
  // The old channel address, with an Origin of the panel's: no scheme answers there any more.
  try {
    const r = await fetch("ipc://localhost/tts_speak?json", {method: "POST",
                          body: JSON.stringify({text: "from the frame"}),
                          headers: {"Origin": "https://panel.orvel.example"}});
    out.fetch = {status: r.status, body: await r.text()};
  } catch (e) { out.fetch = {failed: e instanceof TypeError}; }
  try {
    out.parent = await window.parent.__ORVEL_IPC__.invoke("tts_speak", {text: "through parent"});
  } catch (e) { out.parent = {error: String(e && e.name)}; }
  try {
    out.top = await window.top.__ORVEL_IPC__.invoke("tts_speak", {text: "through top"});
  } catch (e) { out.top = {error: String(e && e.name)}; }
  if (window.webkit && window.webkit.messageHandlers) {
    out.handlers = [];
    for (const name of Object.getOwnPropertyNames(window.webkit.messageHandlers)) {
      try { window.webkit.messageHandlers[name].postMessage({cmd: "tts_speak",
                                                             text: "via handler"}); }
      catch (e) {}
      out.handlers.push(name);
    }
  }
  await report("frame", {frame: FRAME, out});
})();
"""

    def frame_page(self, name):
        return html("<!doctype html><script>const FRAME = %s;\n%s</script>"
                    % (json.dumps(name), self.FRAME_JS))

    def test_inner_frames_reach_no_command(self):
        speech_dir, log = stand_in_speech(self)
        frames = {"cross-origin": "https://other.example/frame",
                  "sandboxed panel-origin": "https://panel.orvel.example/sandboxed"}
        self.servers.page(frames["cross-origin"], self.frame_page("cross-origin"))
        self.servers.page(frames["sandboxed panel-origin"],
                          self.frame_page("sandboxed panel-origin"))
        # A frame on an admitted subdomain has no page interface either (only top frames get
        # one), and the old channel address answers it nothing.
        admitted_frame = "https://x.orvel.example/frame"
        self.servers.page(admitted_frame, html(
            "<!doctype html><script>%s\n(async () => {\n"
            "  let out;\n"
            "  try {\n"
            "    const r = await fetch('ipc://localhost/tts_available?json', {method: 'POST',"
            " body: '{}'});\n"
            "    out = {status: r.status, body: await r.text()};\n"
            "  } catch (e) { out = {failed: e instanceof TypeError}; }\n"
            "  await report('frame', {frame: 'admitted', out: {interface: typeof"
            " window.__ORVEL_IPC__, fetch: out}});\n"
            "})();</script>" % PAGE_REPORT_JS))
        # The panel speaks once itself, which shows that the stand-in does record speech.
        self.servers.page(PANEL_URL, caller_page(
            "panel", [["speak", "tts_speak", {"text": "from the panel"}]],
            extra_body='<iframe src="%s"></iframe><iframe sandbox="allow-scripts" src="%s">'
                       '</iframe><iframe src="%s"></iframe>'
                       % (frames["cross-origin"], frames["sandboxed panel-origin"],
                          admitted_frame)))
        self.launch(path_prepend=[speech_dir])
        self.assertEqual(self.reports_of("panel")["results"]["speak"], {"ok": True, "value": None})
        for name in frames:
            with self.subTest(frame=name):
                out = self.servers.wait_for_report(
                    lambda r, name=name: r["kind"] == "frame" and r["frame"] == name)["out"]
                self.assertEqual(out["interface"], "undefined")
                self.assertEqual(out["fetch"], {"failed": True})
                self.assertEqual(out["parent"], {"error": "SecurityError"})
                self.assertEqual(out["top"], {"error": "SecurityError"})
                self.assertEqual(out.get("handlers", []), [])
        admitted = self.servers.wait_for_report(
            lambda r: r["kind"] == "frame" and r["frame"] == "admitted")["out"]
        self.assertEqual(admitted, {"interface": "undefined", "fetch": {"failed": True}})
        # The frames' calls were refused before their reports came, so once the panel's speech
        # is in the log nothing else of theirs can still arrive.
        self.assertIn("from the panel", spoken(wait_for_text(log, "from the panel")))
        self.assertNotIn("frame", spoken(log))
        self.assertNotIn("through", spoken(log))
        self.assertNotIn("via handler", spoken(log))


class NavigationRaceTest(PolicyCase):
    def test_calls_made_while_the_panel_is_loading_reach_no_command(self):
        """The other site starts the navigation to the panel, whose answer takes a while, and
        calls at once and during the wait: by then the web view's address is the panel's, but
        the calling document is still the other site's. The engine either cancels such calls
        (it stops the old document's loads when a navigation starts) or they arrive with the
        old document's origin and are refused; either way nothing is spoken."""
        speech_dir, log = stand_in_speech(self)

        def panel(request):
            if "slow=1" not in request.query:
                return html("<script>location.href = 'https://other.example/start';</script>")
            time.sleep(1.5)
            return caller_page("panel", [["speak", "tts_speak", {"text": "on the panel"}]])

        self.servers.page(PANEL_URL, panel)
        self.servers.page("https://other.example/start", html(
            "<!doctype html><script>%s\n"
            "location.href = %s;\n"
            "for (const ms of [0, 100, 400, 800]) setTimeout(async () => {\n"
            "  const results = await runCalls([['speak', 'tts_speak', {text: 'early ' + ms}]]);\n"
            "  await report('calls', {page: 'during navigation ' + ms, results});\n"
            "}, ms);</script>" % (CALLER_JS, json.dumps(PANEL_URL + "&slow=1"))))
        self.launch(path_prepend=[speech_dir])
        for ms in (0, 100, 400, 800):
            with self.subTest(after_ms=ms):
                answer = self.reports_of("during navigation %d" % ms)["results"]["speak"]
                self.assertFalse(answer["ok"])
                self.assertIn(answer["value"], (REFUSED % "tts_speak",
                                                "ipc transport failed: Load failed"))
        # The panel did load afterwards, and there the same call is admitted and spoken.
        self.assertEqual(self.reports_of("panel")["results"]["speak"], {"ok": True, "value": None})
        self.assertNotIn("early", spoken(wait_for_text(log, "on the panel")))


class PlaceholderTest(PolicyCase):
    """The app-local placeholder, shown by a build whose panel address is empty; the probe calls
    from it, since the placeholder page has no script of its own."""

    PROBE = """
if (window === window.top && location.origin === %s) {
  (async () => {
    const results = {};
    for (const [name, cmd, args] of [
        ["begin", "orvel_update_begin", {filename: "orvel-setup.deb", total: 4}],
        ["identifier", "core:app.identifier", {}]]) {
      try { results[name] = {ok: true, value: await window.__ORVEL_IPC__.invoke(cmd, args)}; }
      catch (e) { results[name] = {ok: false, value: e}; }
    }
    __harnessReport("calls", {page: "placeholder", results: results});
  })();
}""" % json.dumps(APP_ORIGIN)

    def test_placeholder_page_is_admitted(self):
        home = self.new_home()
        self.launch(self.program_path("orvel-e2e-empty"), home=home, probe_extra=self.PROBE)
        results = self.reports_of("placeholder")["results"]
        self.assertEqual(results["identifier"],
                         {"ok": True, "value": "io.orvel.desktop.whiteboard"})
        self.assertEqual(results["begin"], {
            "ok": True, "value": os.path.join(home.tmp, "orvel-update", "orvel-setup.deb")})


if __name__ == "__main__":
    unittest.main()
