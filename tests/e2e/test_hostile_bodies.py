"""Call bodies no page interface would send, in the real window: from a frame of another site
inside the panel page (refused by the policy) and from the panel itself (admitted). None of them
may end the program or cost it memory beyond the request itself; each is answered."""

import json
import time
import unittest

from harness import PAGE_REPORT_JS, E2ECase, html
from shell import PANEL_URL

FRAME_URL = "https://other.example/frame"

# Bodies that the engine cannot hand over (Blob data lives in another process) and that look,
# by their headers, just like a typed-array body.
CRASHING_BODIES = {
    "blob": "new Blob(['{}'])",
    "empty blob": "new Blob([])",
    "file": "new File(['{}'], 'args.json')",
    "form data with a blob": "(() => { const f = new FormData(); f.append('a', new Blob(['x']));"
                             " return f; })()",
}

SEND_JS = PAGE_REPORT_JS + """
async function send(command, body, headers = {}) {
  try {
    const r = await fetch("ipc://localhost/" + command + "?json", {method: "POST", body, headers});
    return {status: r.status, body: await r.json()};
  } catch (e) {
    return {error: String(e)};
  }
}
"""


# What the page interface writes over its own bodies, copied by hand over a Blob: the headers
# alone must not get a body read.
COPIED_HEADERS = {"Content-Type": "text/plain;charset=UTF-8", "Content-Language": "0123abcd"}


def sender_page(command, body_js, tag, headers=None):
    return html("<!doctype html><script>%s\nsend(%s, %s, %s).then((answer) => report('sent', "
                "{answer, tag: %s}));</script>" % (SEND_JS, json.dumps(command), body_js,
                                                  json.dumps(headers or {}), json.dumps(tag)))


def panel_with_frame():
    return html('<!doctype html><iframe src="%s"></iframe>' % FRAME_URL)


def vm_hwm_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM for %d" % pid)


class HostileBodyCase(E2ECase):
    def app_name(self, program):
        return self.run_js(program, 'return await window.__ORVEL_IPC__.invoke("core:app.name");')


class CrashingBodyTest(HostileBodyCase):
    def test_no_body_ends_the_program(self):
        refused = "Command tts_available not allowed by ACL"
        for name, body_js in CRASHING_BODIES.items():
            for caller in ("refused frame", "panel", "panel, the interface's headers"):
                with self.subTest(body=name, caller=caller):
                    tag = name + "/" + caller
                    if caller.startswith("panel"):
                        headers = COPIED_HEADERS if caller != "panel" else None
                        self.servers.page(PANEL_URL,
                                          sender_page("tts_available", body_js, tag, headers))
                        expected = {"status": 400, "body": "unsupported ipc body"}
                    else:
                        self.servers.page(PANEL_URL, panel_with_frame())
                        self.servers.page(FRAME_URL, sender_page("tts_available", body_js, tag))
                        expected = {"status": 400, "body": refused}
                    # One launch per case: a case that kills the program must not hide the next.
                    program = self.launch()
                    answer = self.servers.wait_for_report(
                        lambda r: r["kind"] == "sent" and r["tag"] == tag)["answer"]
                    self.assertEqual(answer, expected)
                    time.sleep(5)
                    self.assertIsNone(program.returncode, program.stderr)
                    self.assertEqual(self.app_name(program), "Orvel-whiteboard")
                    program.kill()


class SwappedPrototypeTest(HostileBodyCase):
    def test_a_replaced_method_cannot_slip_a_blob_into_a_call(self):
        # The page interface builds a framed body with subarray(); a page that makes the last
        # subarray() give a Blob must get a rejection, not a Blob read under the interface's mark.
        page = html("<!doctype html><script>%s\n"
                    "const subarray = Uint8Array.prototype.subarray;\n"
                    "Uint8Array.prototype.subarray = function (...a) {\n"
                    "  return a.length === 2 ? new Blob(['x']) : subarray.apply(this, a);\n"
                    "};\n"
                    "window.__ORVEL_IPC__.invoke('core:app.name', {data: 'x'.repeat(70000)})\n"
                    "  .then((v) => ({ok: v}), (e) => ({rejected: e}))\n"
                    "  .then((answer) => report('sent', {answer, tag: 'swapped'}));\n"
                    "</script>" % SEND_JS)
        self.servers.page(PANEL_URL, page)
        program = self.launch()
        answer = self.servers.wait_for_report(
            lambda r: r["kind"] == "sent" and r["tag"] == "swapped")["answer"]
        self.assertEqual(answer, {"rejected": "unsupported ipc body"})
        self.assertEqual(self.app_name(program), "Orvel-whiteboard")
        self.assertIsNone(program.returncode, program.stderr)
        program.kill()


class LargeRefusedBodyTest(HostileBodyCase):
    def test_a_refused_body_is_never_read(self):
        # 16 MiB of "[" and a framed body of 160,000 raw strings (some 2 MiB), from a refused
        # frame. The engine holds the request's bytes itself, twice as measured (the message that
        # carried it and the request's own copy); the program must add no more than a few MiB.
        # Read and decoded, the brackets alone once took well over a gigabyte.
        bodies = {
            "brackets": ("json", "'['.repeat(16 << 20)", 16 << 20),
            "many strings": ("framed", """(() => {
                const n = 160000, raw = [];
                for (let i = 0; i < n; i++) raw.push(["k" + i, 1]);
                const header = JSON.stringify({args: {}, raw});
                return "v".repeat(n) + header + "\\n" + header.length;
              })()""", 2 << 20),
        }
        for name, (kind, body_js, size) in bodies.items():
            with self.subTest(body=name):
                frame = html("<!doctype html><script>%s\n"
                             "const body = %s;\n"
                             "report('ready', {tag: %s}).then(async () => {\n"
                             "  await new Promise((r) => setTimeout(r, 3000));\n"
                             "  const r = await fetch('ipc://localhost/tts_available?%s',"
                             " {method: 'POST', body});\n"
                             "  report('sent', {tag: %s,"
                             " answer: {status: r.status, body: await r.json()}});\n"
                             "});</script>" % (SEND_JS, body_js, json.dumps(name), kind,
                                               json.dumps(name)))
                self.servers.page(PANEL_URL, panel_with_frame())
                self.servers.page(FRAME_URL, frame)
                program = self.launch()
                self.servers.wait_for_report(lambda r: r["kind"] == "ready" and r["tag"] == name)
                # The window has painted and settled by now; the call comes a little later.
                time.sleep(2)
                before = vm_hwm_kib(program.pid)
                answer = self.servers.wait_for_report(
                    lambda r: r["kind"] == "sent" and r["tag"] == name)["answer"]
                self.assertEqual(answer, {"status": 400,
                                          "body": "Command tts_available not allowed by ACL"})
                self.assertEqual(self.app_name(program), "Orvel-whiteboard")
                grown_kib = vm_hwm_kib(program.pid) - before
                self.assertLess(grown_kib, 2 * (size >> 10) + 8 * 1024,
                                "peak memory grew by %d KiB" % grown_kib)
                program.kill()


if __name__ == "__main__":
    unittest.main()
