"""The panel's interface in the real window against a page that changes the built-ins under it:
events still reach its listeners whatever it did to Array.prototype and Object.prototype, and a
command name with a control character in it is refused whole, never cut short into another; and
arguments beyond the program's allowance for calls in flight are refused with a clear answer."""

import unittest

from harness import E2ECase, html
from shell import PANEL_URL


class PageFaultsTest(E2ECase):
    def start(self):
        self.servers.page(PANEL_URL, html("<!doctype html><p>panel"))
        self.program = self.launch()
        self.wait_for_report(lambda r: r["kind"] == "load" and r["top"], program=self.program)

    def test_events_arrive_whatever_the_page_did_to_the_prototypes(self):
        self.start()
        got = self.run_js(self.program, """
  const ipc = window.__ORVEL_IPC__;
  // Not an array: the page's own pushes would meet its setters too.
  let got = "";
  for (const proto of [Array.prototype, Object.prototype]) {
    for (const key of ["0", "1", "event", "payload", "id", "handler"]) {
      Object.defineProperty(proto, key, {set() {}, get() { return undefined; },
                                         configurable: true});
    }
  }
  await ipc.listen("orvel://faults", (e) => got += "a" + e.payload.n);
  await ipc.listen("orvel://faults", (e) => got += "b" + e.payload.n);
  await ipc.emit("orvel://faults", {n: 1});
  for (let i = 0; i < 100 && got.length < 4; i++) await new Promise((r) => setTimeout(r, 20));
  // The harness's own reporting needs the prototypes back.
  for (const proto of [Array.prototype, Object.prototype]) {
    for (const key of ["0", "1", "event", "payload", "id", "handler"]) {
      delete proto[key];
    }
  }
  return got;""")
        self.assertCountEqual([got[:2], got[2:]], ["a1", "b1"])

    def test_a_command_name_with_a_control_character_is_refused_whole(self):
        self.start()
        results = self.run_js(self.program, """
  const names = ["core:app.name\\u0000x", "core:app.name\\u0000", "core:app.name\\u0001",
                 "core:app.name\\n", "core:app.name\\u007f", "core:app.name\\u0085",
                 "core:app.name"];
  const out = [];
  for (const name of names) {
    try { out.push(["resolved", await window.__ORVEL_IPC__.invoke(name)]); }
    catch (e) { out.push(["rejected", String(e)]); }
  }
  return out;""")
        refused = ["rejected", "command name has a control character"]
        self.assertEqual(results, [refused] * 6 + [["resolved", "Orvel-whiteboard"]])


    def test_arguments_over_the_limit_in_flight_are_refused_clearly(self):
        self.start()
        results = self.run_js(self.program, """
  const ipc = window.__ORVEL_IPC__;
  const settle = (p) => p.then((v) => ["resolved", v], (e) => ["rejected", String(e)]);
  const over = await settle(ipc.invoke("tts_available", new Uint8Array(513 * 1024 * 1024)));
  const after = await settle(ipc.invoke("core:app.name"));
  return [over, after];""", timeout=120)
        self.assertEqual(results, [
            ["rejected", "arguments too large: 537919488 bytes, with 0 bytes of other calls in "
                         "flight; the limit is 536870912 bytes in all"],
            ["resolved", "Orvel-whiteboard"]])

if __name__ == "__main__":
    unittest.main()
