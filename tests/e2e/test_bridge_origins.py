"""Whose messages the bridge script answers: the page's own, frames on the product's domain and
its subdomains, local development servers; not other hosts, opaque origins or events a page
script makes up. The stand-in spd-say of test_bridge records what is spoken."""

import json
import unittest

from harness import html
from test_bridge import BridgeCase, fixture, said

FRAME_PATH = "/bridge-frame"
FRAME_HOSTS = ("x.orvel.example", "a.b.orvel.example", "orvel.example", "evilorvel.example",
               "other.example", "localhost", "127.0.0.1")

# (case, frame address, sandbox attribute or None, answered)
FRAMES = [
    ("subdomain", "https://x.orvel.example/bridge-frame", None, True),
    ("subdomain of a subdomain", "https://a.b.orvel.example/bridge-frame", None, True),
    ("the product domain", "https://orvel.example/bridge-frame", None, True),
    ("domain with letters in front", "https://evilorvel.example/bridge-frame", None, False),
    ("other host", "https://other.example/bridge-frame", None, False),
    ("localhost over http", "http://localhost:8080/bridge-frame", None, True),
    ("localhost over https", "https://localhost:3443/bridge-frame", None, True),
    ("loopback address", "http://127.0.0.1:5173/bridge-frame", None, True),
    ("sandboxed frame (opaque origin)", "https://x.orvel.example/bridge-frame", "allow-scripts",
     False),
]

# Each frame speaks its case name and pings; the page waits until it has seen every frame's ping
# go by, settles, and asks the frames for the pongs they got.
FRAMES_SCENARIO = """
await ready();
const frames = %s;
const pinged = new Set();
const allPinged = new Promise((resolve) => watchers.add((event) => {
  if (event.data.type !== "orvel.tts.ping" || !event.data.tag) return;
  pinged.add(event.data.tag);
  if (pinged.size === frames.length) resolve();
}));
const elements = frames.map(([tag, url, sandbox]) => {
  const frame = document.createElement("iframe");
  if (sandbox) frame.setAttribute("sandbox", sandbox);
  const posts = [{type: "orvel.tts.speak", text: tag}, {type: "orvel.tts.ping"}];
  frame.src = url + "?tag=" + encodeURIComponent(tag) +
              "&post=" + encodeURIComponent(JSON.stringify(posts));
  document.body.appendChild(frame);
  return frame;
});
await allPinged;
await finish("scenario");
for (const frame of elements) frame.contentWindow.postMessage({type: "test.report"}, "*");
"""


class FrameOriginTest(BridgeCase):
    def setUp(self):
        super().setUp()
        for host in FRAME_HOSTS:
            self.servers.route(host, FRAME_PATH, html(fixture("frame.html")))

    def test_frames_on_trusted_origins_are_answered_and_others_ignored(self):
        table = [[case, url, sandbox] for case, url, sandbox, _ in FRAMES]
        self.start(FRAMES_SCENARIO % json.dumps(table))
        top = self.result()
        self.assertEqual(len(top["pongs"]), 1, "pongs for frames went to the top window")
        for case, url, sandbox, answered in FRAMES:
            with self.subTest(case):
                frame = self.wait_for_report(
                    lambda r, case=case: r["kind"] == "frame" and r["tag"] == case,
                    program=self.program, what="the report of the frame %s" % case)
                expected_origin = "null" if sandbox else url.rsplit("/", 1)[0]
                self.assertEqual(frame["origin"], expected_origin)
                self.assertEqual(frame["desktop"], "undefined")
                self.assertEqual(frame["pongs"],
                                 [{"origin": top["origin"], "fromParent": True}] if answered
                                 else [])
        self.assertSpoken([said(case) for case, _, _, answered in FRAMES if answered])


class PageEventTest(BridgeCase):
    def test_events_made_up_by_a_page_script_count_by_their_origin(self):
        # Events from dispatchEvent have no source window; the pong then goes to the page's own
        # window. With an empty origin (or "null" on a page that is not opaque) they are ignored.
        self.start("""
            await ready();
            const made = (data, init) => window.dispatchEvent(
                new MessageEvent("message", Object.assign({data}, init)));
            made({type: "orvel.tts.ping"});
            made({type: "orvel.tts.speak", text: "empty origin"});
            made({type: "orvel.tts.ping"}, {origin: "null"});
            made({type: "orvel.tts.speak", text: "null origin"}, {origin: "null"});
            await finish("untrusted");
            made({type: "orvel.tts.ping"}, {origin: location.origin});
            made({type: "orvel.tts.speak", text: "page origin, no source"},
                 {origin: location.origin});
            await finish("scenario");""")
        self.assertEqual(len(self.result("untrusted")["pongs"]), 1)
        report = self.result()
        own = {"origin": report["origin"], "self": True, "keys": ["type"]}
        self.assertEqual(report["pongs"], [own, own])
        self.assertSpoken([said("page origin, no source")])


class OpaquePageTest(BridgeCase):
    def test_a_page_with_an_opaque_origin_trusts_its_own_messages_only(self):
        # A sandboxing policy gives the top page the origin "null", which then is the page's
        # own: its own messages and a sandboxed frame's both carry it.
        self.start("""
            post({type: "orvel.tts.ping"});
            await finish("own");
            speak("from the opaque page");
            const frame = document.createElement("iframe");
            frame.setAttribute("sandbox", "allow-scripts");
            const posts = [{type: "orvel.tts.speak", text: "from its sandboxed frame"},
                           {type: "orvel.tts.ping"}];
            frame.src = "frame?tag=sandboxed&post=" + encodeURIComponent(JSON.stringify(posts));
            const pinged = waitForMessage((event) => event.data.type === "orvel.tts.ping" &&
                                                     event.data.tag === "sandboxed");
            document.body.appendChild(frame);
            await pinged;
            await finish("scenario");
            frame.contentWindow.postMessage({type: "test.report"}, "*");""",
                   headers=[("Content-Security-Policy", "sandbox allow-scripts")])
        own = self.result("own")
        self.assertEqual(own["origin"], "null")
        frame = self.wait_for_report(lambda r: r["kind"] == "frame" and r["tag"] == "sandboxed",
                                     program=self.program, what="the sandboxed frame's report")
        self.assertEqual(frame["origin"], "null")
        if own["native"] is not True:
            # The access policy refuses an opaque origin, so the bridge's question is rejected:
            # that counts as no native speech for the rest of the page load.
            self.assertRegex(str(own["native"]), "^rejected: .*not allowed")
            self.assertEqual((own["pongs"], self.result()["pongs"], frame["pongs"]), ([], [], []))
            self.assertEqual(self.record.calls(), [])
            return
        self.assertEqual(own["pongs"], [{"origin": "null", "self": True, "keys": ["type"]}])
        self.assertEqual(frame["pongs"], [{"origin": "null", "fromParent": True}])
        self.assertSpoken([said("from the opaque page"), said("from its sandboxed frame")])


if __name__ == "__main__":
    unittest.main()
