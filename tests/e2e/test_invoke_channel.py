"""The invoke channel itself, through a page of the channel-probe program (tests/unit/platform/channel): every
call is answered exactly once whatever its handler does, arguments arrive exactly as the page gave
them, the caller is who the engine says it is, and events go to the documents that listen."""

import unittest

from harness import PAGE_REPORT_JS, E2ECase, build_path, html
from shell import PANEL_URL

PROBE_PROGRAM = ("tests", "unit", "platform", "channel", "channel-probe")

# FNV-1a over the UTF-8 bytes of a string, as channel.describe computes it natively.
PAGE_JS = PAGE_REPORT_JS + """
const ipc = window.__ORVEL_IPC__;
async function settle(promise) {
  try { return {ok: true, value: await promise}; }
  catch (e) { return {ok: false, value: e instanceof Error ? "Error: " + e.message : e}; }
}
function fnv(text) {
  let hash = 0xcbf29ce484222325n;
  for (const b of new TextEncoder().encode(text)) {
    hash = BigInt.asUintN(64, (hash ^ BigInt(b)) * 0x100000001b3n);
  }
  return hash.toString(16).padStart(16, "0");
}
function big(seed, length) {
  let s = "";
  while (s.length < length) s += seed;
  return s.slice(0, length);
}
"""


def page(body):
    return html("<!doctype html><script>%s\n(async () => {\n%s\n})();</script>" % (PAGE_JS, body))


class ChannelCase(E2ECase):
    def run_page(self, body, url=PANEL_URL):
        self.servers.page(url, page(body))
        self.program = self.launch(build_path(*PROBE_PROGRAM), [url])
        return self.servers.wait_for_report(lambda r: r["kind"] == "result",
                                            what="the page's results")["results"]


class AnswerTest(ChannelCase):
    def test_every_call_is_answered_exactly_once(self):
        results = self.run_page("""
  const results = {};
  for (const cmd of ["channel.noop", "channel.twice", "channel.later", "channel.drop",
                     "channel.unhandled"]) {
    results[cmd] = await settle(ipc.invoke(cmd));
  }
  // Many calls in flight at once each get their own answer.
  const many = await Promise.all(Array.from({length: 50}, (_, i) =>
      settle(ipc.invoke(i % 2 ? "channel.later" : "channel.drop"))));
  results.many = many.map((r) => r.ok ? r.value : "rejected: " + r.value);
  await report("result", {results});""")
        self.assertEqual(results["channel.noop"], {"ok": True, "value": None})
        self.assertEqual(results["channel.twice"], {"ok": True, "value": "first"})
        self.assertEqual(results["channel.later"], {"ok": True, "value": "later"})
        self.assertEqual(results["channel.drop"], {
            "ok": False, "value": "command channel.drop returned without an answer"})
        self.assertEqual(results["channel.unhandled"], {
            "ok": False, "value": "Command channel.unhandled not found"})
        self.assertEqual(results["many"], [
            "later" if i % 2 else "rejected: command channel.drop returned without an answer"
            for i in range(50)])


class ArgumentsTest(ChannelCase):
    def test_arguments_arrive_as_the_page_gave_them(self):
        results = self.run_page("""
  const describe = (args) => settle(ipc.invoke("channel.describe", args));
  const results = {};
  results.default = await describe();
  results.values = await describe({s: "é\\u2028\\"", n: -1.5, big: 9007199254740991,
                                   t: true, z: null, a: [1, "x", {y: 2}], o: {k: "v"},
                                   gone: undefined});
  results.array = await describe([1, 2]);
  results.string = await describe("text");
  results.nothing = await describe(null);
  const bytes = new Uint8Array([9, 0, 255, 7, 8]);
  results.typed = await describe(bytes.subarray(1, 4));
  results.buffer = await describe(bytes.buffer);
  results.view = await describe(new DataView(bytes.buffer, 3, 2));
  results.empty = await describe(new Uint8Array(0));
  // Large strings travel outside the JSON text; they must arrive byte for byte, non-ASCII,
  // quotes and line breaks included, next to small values of the same object.
  const large = {
    ascii: big("QUJDRA==", 4 * 1024 * 1024),
    mixed: big("a\\"b\\\\c\\n\\u00e9\\u4e2d\\ud83d\\ude00}{", 300000),
    edge: big("x", 64 * 1024),
  };
  results.large = await describe(Object.assign({small: "s", n: 3}, large));
  results.expected = Object.fromEntries(Object.entries(large).map(
      ([k, v]) => [k, {length: new TextEncoder().encode(v).length, fnv: fnv(v)}]));
  // A lone surrogate cannot travel as UTF-8: it arrives as U+FFFD, as TextEncoder writes it.
  results.surrogate = await describe({s: big("\\ud800", 70000)});
  results.surrogateExpected = {length: 70000 * 3, fnv: fnv(big("\\ufffd", 70000))};
  // A key that an ordinary object would take as its prototype stays a key.
  results.proto = await describe(Object.assign(JSON.parse('{"__proto__": "p"}'),
                                               {edge: big("x", 64 * 1024)}));
  await report("result", {results});""")
        self.assertEqual(results["default"], {"ok": True, "value": {"json": {}}})
        self.assertEqual(results["values"], {"ok": True, "value": {"json": {
            "s": "é\u2028\"", "n": -1.5, "big": 9007199254740991, "t": True, "z": None,
            "a": [1, "x", {"y": 2}], "o": {"k": "v"}}}})
        self.assertEqual(results["array"]["value"], {"json": [1, 2]})
        self.assertEqual(results["string"]["value"], {"json": "text"})
        self.assertEqual(results["nothing"]["value"], {"json": None})
        self.assertEqual(results["typed"]["value"], {"bytes": [0, 255, 7]})
        self.assertEqual(results["buffer"]["value"], {"bytes": [9, 0, 255, 7, 8]})
        self.assertEqual(results["view"]["value"], {"bytes": [7, 8]})
        self.assertEqual(results["empty"]["value"], {"bytes": []})
        self.assertEqual(results["large"], {"ok": True, "value": {"json": dict(
            small="s", n=3, **results["expected"])}})
        self.assertEqual(results["surrogate"]["value"], {"json": {"s": results["surrogateExpected"]}})
        self.assertEqual(results["proto"]["value"], {"json": {
            "__proto__": "p", "edge": results["expected"]["edge"]}})


class CallerTest(ChannelCase):
    def test_the_engine_names_the_caller(self):
        # The page side reports the document's own origin, whatever the page writes. Requests
        # the page writes by hand to the old channel address reach nothing at all: no scheme
        # answers there.
        results = self.run_page("""
  const results = {};
  results.page = await settle(ipc.invoke("channel.caller"));
  async function by_hand(address, init) {
    try {
      const r = await fetch(address, init);
      return {status: r.status, body: await r.text()};
    } catch (e) {
      return {failed: e instanceof TypeError};
    }
  }
  results.forged = await by_hand("ipc://localhost/channel.caller?json",
                                 {method: "POST", body: "{}", headers: {"Origin": "app://localhost"}});
  results.get = await by_hand("ipc://localhost/channel.caller?json");
  await report("result", {results});""")
        caller = {"window": "main", "local": False, "url": "https://panel.orvel.example"}
        self.assertEqual(results["page"], {"ok": True, "value": caller})
        self.assertEqual(results["forged"], {"failed": True})
        self.assertEqual(results["get"], {"failed": True})


class EventTest(ChannelCase):
    def test_events_reach_the_listening_document_only(self):
        # The first document listens and reloads itself; the second listens too. An event emitted
        # afterwards reaches the second once, and unlisten stops it.
        body = """
  const got = [];
  const first = sessionStorage.getItem("first") === null;
  sessionStorage.setItem("first", "no");
  const unlisten = await ipc.listen("channel://ping", (e) => got.push(e.payload));
  const other = await ipc.listen("channel://other", (e) => got.push("other"));
  if (first) { location.reload(); return; }
  const emitted = await settle(ipc.emit("channel://ping", {n: 1}));
  for (let i = 0; i < 100 && got.length < 1; i++) await new Promise((r) => setTimeout(r, 20));
  const waited = got.length < 1;
  await unlisten();
  await ipc.emit("channel://ping", {n: 2});
  const badName = await settle(ipc.listen("no spaces", () => {}));
  await new Promise((r) => setTimeout(r, 300));
  await report("result", {results: {emitted, got, badName, waited}});"""
        results = self.run_page(body)
        self.assertFalse(results["waited"], "the page waited in vain for the first event: %s"
                         % results)
        self.assertEqual(results["emitted"], {"ok": True, "value": None})
        self.assertEqual(results["got"], [{"n": 1}])
        self.assertEqual(results["badName"], {"ok": False, "value": "invalid event name no spaces"})

    def test_a_payload_arrives_with_every_key_as_its_own(self):
        results = self.run_page("""
  const got = [];
  await ipc.listen("channel://ping", (e) => got.push(e.payload));
  await ipc.emit("channel://ping", JSON.parse('{"__proto__": {"p": 1}, "a": 1}'));
  for (let i = 0; i < 100 && got.length < 1; i++) await new Promise((r) => setTimeout(r, 20));
  const p = got[0];
  await report("result", {results: {
    keys: Object.keys(p), proto: Object.getOwnPropertyDescriptor(p, "__proto__").value,
    plainPrototype: Object.getPrototypeOf(p) === Object.prototype, inherited: p.p === undefined}});""")
        self.assertEqual(results, {"keys": ["__proto__", "a"], "proto": {"p": 1},
                                   "plainPrototype": True, "inherited": True})


    def test_a_payload_keeps_the_order_of_its_keys(self):
        # Order as written, nested objects too; "10" and "2" are integer-like, which JavaScript
        # itself puts first in ascending order, so they show what the page's own objects do.
        # The large payload travels as a raw piece of the body, the short ones as JSON.
        results = self.run_page("""
  const got = [];
  await ipc.listen("channel://ping", (e) => got.push(e.payload));
  const sent = [{zebra: 1, apple: 2, mango: 3}, {b: {y: 1, x: [{q: 1, p: 2}]}, a: 0, 10: 1, 2: 2},
                {big: "x".repeat(300000), a: 1}];
  for (const payload of sent) await ipc.emit("channel://ping", payload);
  for (let i = 0; i < 100 && got.length < sent.length; i++) {
    await new Promise((r) => setTimeout(r, 20));
  }
  const bad = await settle(ipc.invoke("core:event.emit", {event: "channel://ping",
                                                          payload_json: '{"a": 1,}'}));
  await report("result", {results: {
    same: got.map((p, i) => JSON.stringify(p) === JSON.stringify(sent[i])),
    keys: got.map((p) => Object.keys(p)), inner: Object.keys(got[1].b.x[0]), bad}});""")
        self.assertEqual(results["same"], [True, True, True])
        self.assertEqual(results["keys"], [["zebra", "apple", "mango"], ["2", "10", "b", "a"],
                                           ["big", "a"]])
        self.assertEqual(results["inner"], ["q", "p"])
        self.assertEqual(results["bad"], {"ok": False, "value": "invalid JSON in payload_json"})


if __name__ == "__main__":
    unittest.main()
