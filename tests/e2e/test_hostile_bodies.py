"""Hostile pages in the real window, a frame of another site inside the panel: a panel that has
replaced every built-in the page interface could lean on still gets its calls answered, and no
body any page builds for the old channel address ends the program; a refused frame's huge call
costs the program no memory and the panel none of its speed. One launch per case."""

import json
import time
import unittest

from harness import PAGE_REPORT_JS, E2ECase, build_path, html
from shell import PANEL_URL

PROBE_PROGRAM = ("tests", "unit", "platform", "channel", "channel-probe")
FRAME_URL = "https://other.example/frame"
OLD_ADDRESS = "ipc://localhost/tts_available?json"

# Bodies that the engine could not hand to native code (their data lives in another process):
# to the old ipc scheme they once ended the program.
BODIES = {
    "blob": "new Blob(['{}'])",
    "empty blob": "new Blob([])",
    "file": "new File(['{}'], 'args.json')",
    "form data with a blob": "(() => { const f = new FormData(); f.append('a', new Blob(['x']));"
                             " return f; })()",
}

# Before anything else: every option a fetch reads and the iterator of every object answer
# through getters on Object.prototype, and the methods a page interface might call are wrapped;
# each records the strings it sees.
HOSTILE_JS = """
const seen = new Set();
const note = (value) => {
  try {
    if (typeof value === "string") seen.add(value);
    else if (value && typeof value === "object") {
      const values = Object.values(value);
      for (let i = 0; i < values.length; i++) if (typeof values[i] === "string") seen.add(values[i]);
    }
  } catch (e) {}
};
// Descriptors without a prototype, so that the getters below do not answer for them.
const descriptor = (fields) => Object.assign(Object.create(null), fields);
for (const name of ["method", "headers", "body", "mode", "credentials", "cache", "redirect",
                    "referrer", "referrerPolicy", "integrity", "keepalive", "signal", "priority",
                    "duplex", "window", "get", "set", "value", "writable", "then", "toJSON"]) {
  Object.defineProperty(Object.prototype, name, descriptor({
    configurable: true,
    get() { note(this); return undefined; },
    set(v) { note(v); },
  }));
}
Object.defineProperty(Object.prototype, Symbol.iterator, descriptor({
  configurable: true, get() { note(this); return undefined; }}));
const arrayIterator = Array.prototype[Symbol.iterator];
Array.prototype[Symbol.iterator] = function () { note(this); return arrayIterator.call(this); };
for (const name of ["set", "append"]) {
  const original = Headers.prototype[name];
  Headers.prototype[name] = function (k, v) { note(k); note(v); return original.call(this, k, v); };
}
const stringify = JSON.stringify;
JSON.stringify = function (...args) { note(args[0]); return stringify.apply(this, args); };
const setRequestHeader = XMLHttpRequest.prototype.setRequestHeader;
XMLHttpRequest.prototype.setRequestHeader = function (k, v) {
  note(k); note(v); return setRequestHeader.call(this, k, v);
};
Uint8Array.prototype.subarray = function () { return new Blob(["x"]); };
"""

CALLS_JS = """
const ipc = window.__ORVEL_IPC__;
async function settle(promise) {
  try { return {ok: true, value: await promise}; } catch (e) { return {ok: false, value: String(e)}; }
}
(async () => {
  const results = {
    object: await settle(ipc.invoke("channel.describe", {s: "text", n: 2, o: {k: [1, 2]}})),
    typed: await settle(ipc.invoke("channel.describe", new Uint8Array([1, 2, 255]))),
    string: await settle(ipc.invoke("channel.describe", "just text")),
    large: await settle(ipc.invoke("channel.describe", {big: "x".repeat(70000)})),
  };
  const sent = {};
  for (const [name, make] of BODIES) {
    const headers = {};
    let i = 0;
    for (const text of seen) if (/^[\\x21-\\x7e]*$/.test(text) && text) headers["x-seen-" + i++] = text;
    headers["Content-Type"] = "text/plain;charset=UTF-8";
    try {
      const r = await fetch(OLD_ADDRESS, {method: "POST", body: make(), headers});
      sent[name] = {status: r.status};
    } catch (e) {
      sent[name] = {failed: true};
    }
  }
  report("hostile", {results, sent, seen: [...seen].length});
  // The harness's own probe leans on the built-ins this page replaced: the page asks itself.
  await new Promise((r) => setTimeout(r, 5000));
  report("alive", {name: await settle(ipc.invoke("core:app.name"))});
})();
"""


def vm_hwm_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise AssertionError("no VmHWM for %d" % pid)


def page_with_frame(script):
    return html('<!doctype html><script>%s\n%s</script><iframe src="%s"></iframe>'
                % (PAGE_REPORT_JS, script, FRAME_URL))


class HostileBodyCase(E2ECase):
    def app_name(self, program):
        return self.run_js(program, 'return await window.__ORVEL_IPC__.invoke("core:app.name");')

    def assert_alive(self, program):
        time.sleep(5)
        self.assertIsNone(program.returncode, program.stderr)
        self.assertEqual(self.app_name(program), "Orvel-whiteboard")


class HostilePanelTest(HostileBodyCase):
    def test_replaced_built_ins_change_no_answer_and_no_body_ends_the_program(self):
        bodies = "const BODIES = [%s];\nconst OLD_ADDRESS = %s;\n" % (
            ", ".join("[%s, () => %s]" % (json.dumps(name), js) for name, js in BODIES.items()),
            json.dumps(OLD_ADDRESS))
        self.servers.page(PANEL_URL, page_with_frame(HOSTILE_JS + bodies + CALLS_JS))
        self.servers.page(FRAME_URL, html("<!doctype html><p>other site"))
        program = self.launch(build_path(*PROBE_PROGRAM), [PANEL_URL])
        report = self.servers.wait_for_report(lambda r: r["kind"] == "hostile")
        self.assertEqual(report["results"], {
            "object": {"ok": True, "value": {"json": {"s": "text", "n": 2, "o": {"k": [1, 2]}}}},
            "typed": {"ok": True, "value": {"bytes": [1, 2, 255]}},
            "string": {"ok": True, "value": {"json": "just text"}},
            "large": {"ok": True, "value": {"json": {"big": {
                "length": 70000, "fnv": report["results"]["large"]["value"]["json"]["big"]["fnv"]}}}},
        })
        self.assertEqual(report["sent"], {name: {"failed": True} for name in BODIES})
        alive = self.servers.wait_for_report(lambda r: r["kind"] == "alive")
        self.assertEqual(alive["name"], {"ok": True, "value": "Orvel-whiteboard"})
        self.assertIsNone(program.returncode, program.stderr)


class RefusedFrameBodyTest(HostileBodyCase):
    def test_old_address_bodies_from_a_refused_frame_end_nothing(self):
        for name, body_js in BODIES.items():
            with self.subTest(body=name):
                self.servers.page(PANEL_URL, page_with_frame(""))
                self.servers.page(FRAME_URL, html(
                    "<!doctype html><script>%s\n(async () => {\n"
                    "  let answer;\n"
                    "  try { const r = await fetch(%s, {method: 'POST', body: %s});"
                    " answer = {status: r.status}; }\n"
                    "  catch (e) { answer = {failed: true}; }\n"
                    "  report('sent', {tag: %s, answer});\n"
                    "})();</script>" % (PAGE_REPORT_JS, json.dumps(OLD_ADDRESS), body_js,
                                        json.dumps(name))))
                program = self.launch()
                answer = self.servers.wait_for_report(
                    lambda r: r["kind"] == "sent" and r["tag"] == name)["answer"]
                self.assertEqual(answer, {"failed": True})
                self.assert_alive(program)
                program.kill()


class LargeRefusedCallTest(HostileBodyCase):
    def test_a_refused_frames_huge_call_costs_neither_memory_nor_the_panels_calls(self):
        # The frame sends 256 MiB to the old channel address; meanwhile the panel calls
        # core:app.name over and over and times each answer.
        size = 256 << 20
        panel = page_with_frame("""
const ipc = window.__ORVEL_IPC__;
const times = [];
let running = false;
window.addEventListener("message", async (event) => {
  if (event.data === "sending") {
    running = true;
    while (running) {
      const start = performance.now();
      await ipc.invoke("core:app.name");
      times.push(performance.now() - start);
      await new Promise((r) => setTimeout(r, 10));
    }
  } else if (event.data && event.data.sent) {
    running = false;
    report("panel-times", {times, answer: event.data.sent});
  }
});""")
        frame = html("<!doctype html><script>%s\n"
                     "report('ready', {}).then(async () => {\n"
                     "  await new Promise((r) => setTimeout(r, 3000));\n"
                     "  parent.postMessage('sending', '*');\n"
                     "  await new Promise((r) => setTimeout(r, 200));\n"
                     "  let answer;\n"
                     "  try {\n"
                     "    const r = await fetch(%s, {method: 'POST', body: new Uint8Array(%d)});\n"
                     "    answer = {status: r.status};\n"
                     "  } catch (e) { answer = {failed: true}; }\n"
                     "  await new Promise((r) => setTimeout(r, 500));\n"
                     "  parent.postMessage({sent: answer}, '*');\n"
                     "});</script>" % (PAGE_REPORT_JS, json.dumps(OLD_ADDRESS), size))
        self.servers.page(PANEL_URL, panel)
        self.servers.page(FRAME_URL, frame)
        program = self.launch()
        self.servers.wait_for_report(lambda r: r["kind"] == "ready")
        # The window has painted and settled by now; the call comes a little later.
        time.sleep(2)
        before = vm_hwm_kib(program.pid)
        report = self.servers.wait_for_report(lambda r: r["kind"] == "panel-times", timeout=60)
        grown_kib = vm_hwm_kib(program.pid) - before
        self.assertEqual(report["answer"], {"failed": True})
        self.assertGreater(len(report["times"]), 5, report)
        print("panel answer times (ms): max %.1f over %d calls; peak memory grew by %d KiB"
              % (max(report["times"]), len(report["times"]), grown_kib))
        self.assertLessEqual(max(report["times"]), 150, report["times"])
        self.assertLessEqual(grown_kib, 48 * 1024, "peak memory grew by %d KiB" % grown_kib)
        self.assertEqual(self.app_name(program), "Orvel-whiteboard")

    def test_a_refused_documents_huge_arguments_never_leave_its_process(self):
        # The top frame on a site the policy refuses has the interface too; its calls are
        # answered in its own process, whatever their arguments weigh.
        page = html("<!doctype html><script>%s\n"
                    "report('ready', {}).then(async () => {\n"
                    "  await new Promise((r) => setTimeout(r, 3000));\n"
                    "  const ipc = window.__ORVEL_IPC__, answers = [];\n"
                    "  for (const args of [new Uint8Array(256 << 20), {data: 'x'.repeat(256 << 20)}]) {\n"
                    "    try { answers.push({ok: await ipc.invoke('tts_available', args)}); }\n"
                    "    catch (e) { answers.push({rejected: e}); }\n"
                    "  }\n"
                    "  report('refused', {answers});\n"
                    "});</script>" % PAGE_REPORT_JS)
        self.servers.page(PANEL_URL, html("<script>location.href = %s;</script>"
                                          % json.dumps(FRAME_URL)))
        self.servers.page(FRAME_URL, page)
        program = self.launch()
        self.servers.wait_for_report(lambda r: r["kind"] == "ready")
        time.sleep(2)
        before = vm_hwm_kib(program.pid)
        answers = self.servers.wait_for_report(lambda r: r["kind"] == "refused",
                                               timeout=60)["answers"]
        grown_kib = vm_hwm_kib(program.pid) - before
        self.assertEqual(answers, [{"rejected": "Command tts_available not allowed by ACL"}] * 2)
        self.assertLessEqual(grown_kib, 8 * 1024, "peak memory grew by %d KiB" % grown_kib)
        self.assertIsNone(program.returncode, program.stderr)


if __name__ == "__main__":
    unittest.main()
