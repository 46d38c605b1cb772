"""Whose messages the bridge script answers: the page's own, frames on the product's domain and
its subdomains, local development servers on any port; not other hosts, opaque origins or events
that a page script makes up without an origin. The stand-in spd-say of test_bridge records what
is spoken."""

import json
import unittest
import urllib.parse

from harness import html
from test_bridge import BridgeCase, fixture, said

# (case, frame address, sandbox attribute or None, answered). Plain-http frames never load inside
# the https panel (the engine blocks them as mixed content); MADE_UP_ORIGINS covers http.
FRAMES = [
    ("subdomain", "https://x.orvel.example/bridge-frame", None, True),
    ("subdomain of a subdomain", "https://a.b.orvel.example/bridge-frame", None, True),
    ("the product domain", "https://orvel.example/bridge-frame", None, True),
    ("domain with letters in front", "https://evilorvel.example/bridge-frame", None, False),
    ("other host", "https://other.example/bridge-frame", None, False),
    ("localhost", "https://localhost:3443/bridge-frame", None, True),
    ("loopback address", "https://127.0.0.1:5173/bridge-frame", None, True),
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
        for _, url, _, _ in FRAMES:
            self.servers.page(url, html(fixture("frame.html")))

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
                parts = urllib.parse.urlsplit(url)
                expected_origin = "null" if sandbox else "%s://%s" % (parts.scheme, parts.netloc)
                self.assertEqual(frame["origin"], expected_origin)
                self.assertEqual(frame["desktop"], "undefined")
                self.assertEqual(frame["pongs"],
                                 [{"origin": top["origin"], "fromParent": True}] if answered
                                 else [])
        self.assertSpoken([said(case) for case, _, _, answered in FRAMES if answered])


# Origins of message events made up by a page script (no source window), and whether the bridge
# answers them; the pong then goes to the page's own window. The origin is all the bridge looks
# at, so this is also where the plain-http and port cases are.
MADE_UP_ORIGINS = [
    ("https://panel.orvel.example", True),
    ("http://localhost:8080", True),
    ("https://localhost:3443", True),
    ("http://LOCALHOST:1", True),
    ("http://127.0.0.1:5173", True),
    ("http://x.orvel.example", True),
    ("https://orvel.example:8443", True),
    ("https://a.b.orvel.example", True),
    ("", False),
    ("null", False),
    ("https://evilorvel.example", False),
    ("https://orvel.example.other.example", False),
    ("https://other.example", False),
    ("http://[::1]:8080", False),
    ("http://127.0.0.2", False),
    ("localhost", False),
]


class PageEventTest(BridgeCase):
    def test_events_made_up_by_a_page_script_count_by_their_origin(self):
        # Each case pings and speaks its origin as the text.
        self.start("""
            await ready();
            for (const origin of %s) {
              for (const data of [{type: "orvel.tts.ping"},
                                  {type: "orvel.tts.speak", text: "[" + origin + "]"}]) {
                window.dispatchEvent(new MessageEvent("message", {data, origin}));
              }
            }
            await finish("scenario");""" % json.dumps([o for o, _ in MADE_UP_ORIGINS]))
        report = self.result()
        answered = [origin for origin, trusted in MADE_UP_ORIGINS if trusted]
        # The pong goes to the page's own window with the event's origin as target, so the page
        # gets it only when that origin is its own; the others are lost on the way.
        own = {"origin": report["origin"], "self": True, "keys": ["type"]}
        self.assertEqual(report["pongs"], [own, own])
        self.assertSpoken([said("[%s]" % origin) for origin in answered])


class OpaquePageTest(BridgeCase):
    def test_a_sandboxed_panel_document_is_not_answered(self):
        # A sandboxing policy gives the document an opaque origin while its location keeps the
        # panel's: its own messages then carry "null", which is not the page's own origin, and
        # the access policy refuses its invocations anyway. It gets no pong and speaks nothing.
        self.start("""
            post({type: "orvel.tts.ping"});
            speak("from a sandboxed panel");
            await finish("scenario", {documentOrigin: self.origin,
                                      messageOrigin: (await hop()).origin});""",
                   headers=[("Content-Security-Policy", "sandbox allow-scripts")])
        report = self.result()
        self.assertEqual((report["origin"], report["documentOrigin"], report["messageOrigin"]),
                         ("https://panel.orvel.example", "null", "null"))
        self.assertRegex(report["native"], "^rejected: .*not allowed")
        self.assertEqual(report["pongs"], [])
        self.assertEqual(self.record.calls(), [])


if __name__ == "__main__":
    unittest.main()
