"""The page bridge script in the real panel window: a stand-in panel page posts the speech
protocol's messages to its parent window, as the panel does, and the tests look at what reaches
`spd-say` and which pongs the page gets back.

`spd-say` here is a stand-in (fixtures/bridge/bin/spd-say), first on PATH so that the program's
`which spd-say` finds it; it records the arguments of every run to a file of the test's home.
BridgeCase is shared with the other test_bridge_* modules."""

import base64
import json
import os
import tempfile
import unittest

from harness import E2ECase, build_path, html, js, source_path, wait_until
from shell import PANEL_URL

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "bridge")
STAND_IN_DIR = os.path.join(FIXTURES, "bin")
PANEL_BASE = "https://panel.orvel.example/app/"
CANCEL = ["-C"]


def fixture(name):
    with open(os.path.join(FIXTURES, name), encoding="utf-8") as f:
        return f.read()


def bridge_source():
    """The bridge script as the program embeds it (the product domain written in), or its
    source when the build does not keep the configured copy."""
    for path in (build_path("src", "generated", "bridge.js"), source_path("scripts", "bridge.js")):
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                return f.read()
    raise AssertionError("no bridge script found")


def said(text, lang="fa", rate="0"):
    """The arguments of the speak process for one text."""
    args = ["-r", rate]
    if lang is not None:
        args += ["-l", lang]
    return args + ["--", text]


def _arg(encoded):
    raw = base64.b64decode(encoded)
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw  # kept as bytes, so a comparison with text fails and shows them


class SpeechRecord:
    """What the stand-in spd-say recorded: one entry per run."""

    def __init__(self, path):
        self.path = path

    def entries(self):
        try:
            with open(self.path, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def calls(self):
        return [[_arg(a) for a in e["argv"]] for e in self.entries() if "argv" in e]

    def cancels(self):
        return [c for c in self.calls() if c == CANCEL]

    def speeches(self):
        return [c for c in self.calls() if c != CANCEL]

    def wait_for_speeches(self, count, timeout=10):
        """The speak processes are not waited for by the program: their lines come late."""
        return wait_until(lambda: len(self.speeches()) >= count and self.speeches(), timeout,
                          what="%d speak runs of spd-say in %s" % (count, self.path))


def page_with(scenario, head="", headers=()):
    """The stand-in panel page: the driver, then the scenario (the body of an async function)."""
    return html("<!doctype html><meta charset=utf-8>%s<body><script>%s</script><script>"
                "run(async () => {\n%s\n});</script>" % (head, fixture("driver.js"), scenario),
                headers=list(headers))


class BridgeCase(E2ECase):
    def setUp(self):
        super().setUp()
        self.servers.page(PANEL_BASE + "frame", html(fixture("frame.html")))
        self.servers.page(PANEL_BASE + "bare-frame", html(fixture("bare-frame.html")))
        self.servers.page(PANEL_BASE + "bridge-copy.js", js(bridge_source()))

    def start(self, scenario, head="", headers=(), speech=True, env=None, home=None, **launch):
        """Serves the panel page with the scenario and starts the program on it. With speech,
        the stand-in spd-say is first on PATH; without, PATH holds nothing but `which`."""
        self.servers.page(PANEL_URL, page_with(scenario, head, headers))
        home = home or self.new_home()
        self.record = SpeechRecord(os.path.join(home.root, "spd-say.jsonl"))
        env = dict(env or {}, BRIDGE_SPD_SAY_RECORD=self.record.path)
        if speech:
            launch.setdefault("path_prepend", [STAND_IN_DIR])
        else:
            bare_bin = tempfile.mkdtemp(dir=home.root, prefix="bin-")
            os.symlink("/usr/bin/which", os.path.join(bare_bin, "which"))
            env["PATH"] = bare_bin
        self.program = self.launch(home=home, env=env, **launch)
        return self.program

    def result(self, name="scenario", timeout=30):
        report = self.wait_for_report(lambda r: r["kind"] == "bridge" and r["name"] in (name, None),
                                      timeout=timeout, program=self.program,
                                      what="the page's %r report" % name)
        self.assertNotIn("failed", report)
        self.assertEqual(report["errors"], [], "the page saw exceptions")
        return report

    def assertSpoken(self, expected):
        """Every speak invocation runs one cancel and then one speak process; the speak processes
        may finish in any order. The page does not wait for its speak calls, so its report can
        come first: the speeches are waited for, and each one's cancel was recorded before it."""
        if expected:
            self.record.wait_for_speeches(len(expected))
        self.assertEqual(len(self.record.cancels()), len(expected), self.record.calls())
        self.assertCountEqual(self.record.speeches(), expected)


class TextTest(BridgeCase):
    # (case, the text as a JS expression, what spd-say gets, None: dropped)
    TEXTS = [
        ("450 letters", '"a".repeat(450)', "a" * 400),
        ("white space at both ends", '" \\n\\t hello there \\u00a0 "', "hello there"),
        ("400 spaces then a word", '" ".repeat(400) + "word"', None),
        ("a number", "42", None),
        ("only white space", '" \\n\\t\\u00a0\\u2003\\ufeff "', None),
        ("no text", "undefined", None),
        ("astral character before the cut", '"c".repeat(398) + "\\u{1F600}" + "tail"',
         "c" * 398 + "\U0001F600"),
    ]

    def test_texts_are_cut_to_400_units_then_trimmed(self):
        posts = "\n".join("speak(%s);" % text for _, text, _ in self.TEXTS)
        self.start("await ready();\n%s\nawait finish('scenario');" % posts)
        self.result()
        self.assertSpoken([said(spoken) for _, _, spoken in self.TEXTS if spoken is not None])

    def test_a_character_halved_by_the_cut_arrives_as_a_replacement_character(self):
        # The cut counts UTF-16 units and keeps the first half of a character outside the basic
        # plane. A lone surrogate has no UTF-8 form: it should arrive as U+FFFD. The page also
        # sends the same cut text straight to tts_speak, to tell which side lost it.
        self.start("""
            await ready();
            speak("b".repeat(399) + "\\u{1F600}");
            let direct = "answered";
            try {
              await __ORVEL_IPC__.invoke("tts_speak", {text: "b".repeat(399) + "\\ud83d"});
            } catch (error) {
              direct = "rejected: " + String(error);
            }
            await finish("scenario", {direct});""")
        self.assertEqual(self.result()["direct"], "answered")
        halved = "b" * 399 + "\ufffd"
        self.assertSpoken([said(halved), said(halved, lang=None)])

    def test_texts_it_drops_ask_nothing(self):
        # Had either speak asked, the ping behind it would find the question pending and get
        # no pong.
        self.start("""
            speak(42);
            speak(" \\n ");
            speak(" ".repeat(400) + "beyond the cut");
            post({type: "orvel.tts.ping"});
            await finish("scenario");""")
        self.assertEqual(len(self.result()["pongs"]), 1)
        self.assertEqual(self.record.calls(), [])


class LanguageAndRateTest(BridgeCase):
    # (fields of the message as JS, language code, rate value spd-say gets)
    CASES = [
        ("lang: 42", "fa", "0"),
        ('lang: ""', "", "0"),
        ("lang: null", "fa", "0"),
        ('lang: "en-US"', "en", "0"),
        ("rate: 2", "fa", "100"),
        ("rate: 0.5", "fa", "-50"),
        ("rate: 0.1", "fa", "-90"),
        ("rate: 0", "fa", "0"),
        ("rate: -1", "fa", "0"),
        ("rate: 2.0001", "fa", "0"),
        ("rate: NaN", "fa", "0"),
        ('rate: "1.5"', "fa", "0"),
        ("rate: Infinity", "fa", "0"),
    ]

    def test_language_and_rate_are_chosen_before_speaking(self):
        # Each case speaks its own fields as its text, so the runs can be told apart.
        posts = "\n".join('post({type: "orvel.tts.speak", text: %s, %s});'
                          % (json.dumps(fields), fields) for fields, _, _ in self.CASES)
        self.start("await ready();\n%s\nawait finish('scenario');" % posts)
        self.result()
        self.assertSpoken([said(fields, lang, rate) for fields, lang, rate in self.CASES])


class TimingTest(BridgeCase):
    def test_a_speak_right_behind_the_first_ping_is_dropped(self):
        self.start("""
            post({type: "orvel.tts.ping"});
            speak("while the question is pending");
            await finish("asking");
            speak("after the answer");
            await finish("answered");""")
        self.assertEqual(len(self.result("asking")["pongs"]), 1)
        self.result("answered")
        self.assertSpoken([said("after the answer")])

    def test_two_pings_before_the_answer_get_one_pong(self):
        # The third ping comes after the answer; its pong is queued behind any earlier one.
        self.start("""
            post({type: "orvel.tts.ping"});
            post({type: "orvel.tts.ping"});
            await nextPong();
            await finish("first");
            const third = nextPong();
            post({type: "orvel.tts.ping"});
            await third;
            await finish("scenario");""")
        first = self.result("first")
        self.assertEqual(first["pongs"], [{"origin": first["origin"], "self": True,
                                           "keys": ["type"]}])
        self.assertEqual(len(self.result()["pongs"]), 2)

    def test_a_stop_before_any_speak_or_ping_invokes_nothing(self):
        self.start("""
            post({type: "orvel.tts.stop"});
            await finish("before");
            await ready();
            post({type: "orvel.tts.stop"});
            await finish("scenario");""")
        self.assertEqual(self.result("before")["native"], True)
        self.result()
        # One cancel: the stop after the answer; the first one ran nothing.
        self.assertEqual(self.record.calls(), [CANCEL])

    def test_a_new_page_load_asks_again(self):
        # On the second load a speak right behind the first ping is dropped again: the
        # question is pending once more, not answered from the first load.
        self.start("""
            const load = new URLSearchParams(location.search).get("load") || "1";
            if (load === "1") {
              await ready();
              speak("on the first load");
              await finish("first");
              location.href = location.pathname + "?standalone=1&load=2";
              return;
            }
            post({type: "orvel.tts.ping"});
            speak("right behind the ping on the second load");
            await finish("second", {desktop: window.__ORVEL_DESKTOP__ === true});""")
        self.result("first")
        second = self.result("second")
        self.assertEqual((len(second["pongs"]), second["desktop"]), (1, True))
        self.assertSpoken([said("on the first load")])


class InstallTest(BridgeCase):
    def test_a_second_evaluation_installs_no_second_listener(self):
        self.start("""
            await ready();
            speak("said once");
            await finish("scenario", {
                installed: window.__ORVEL_DESKTOP_BRIDGE_INSTALLED__,
                desktop: window.__ORVEL_DESKTOP__});""",
                   head='<script src="bridge-copy.js"></script>')
        report = self.result()
        self.assertEqual((report["installed"], report["desktop"]), (True, True))
        self.assertEqual(len(report["pongs"]), 1)
        self.assertSpoken([said("said once")])

    def test_inner_frames_get_no_script_and_without_invoke_nothing_is_answered(self):
        # The same-origin inner frame has neither the bridge nor the page interface; the copy
        # of the bridge it evaluates sets its two globals, and with no invoke function it
        # answers no ping and speaks nothing.
        self.start("""
            await ready();
            await finish("scenario");""", head='<iframe src="bare-frame"></iframe>')
        self.result()
        frame = self.wait_for_report(lambda r: r["kind"] == "bare-frame", program=self.program,
                                     what="the inner frame's report")
        self.assertFalse(frame["top"])
        self.assertEqual(frame["found"],
                         {"desktop": "undefined", "installed": "undefined", "ipc": "undefined"})
        self.assertCountEqual(frame["added"],
                              ["__ORVEL_DESKTOP_BRIDGE_INSTALLED__", "__ORVEL_DESKTOP__"])
        self.assertEqual(frame["pongs"], [])
        self.assertEqual(self.record.calls(), [])

    def test_a_page_that_removes_the_invoke_function_is_not_answered(self):
        self.start("""
            const gone = delete window.__ORVEL_IPC__ && !("__ORVEL_IPC__" in window);
            if (gone) {
              post({type: "orvel.tts.ping"});
              await finish("first");
              post({type: "orvel.tts.ping"});
              speak("nobody to ask");
            }
            await finish("scenario", {gone});""")
        report = self.result()
        if not report["gone"]:
            self.skipTest("the page interface cannot be removed by the page (it is not "
                          "configurable); the inner-frame test covers a page without it")
        self.assertEqual(report["pongs"], [])
        self.assertEqual(self.record.calls(), [])

    def test_without_native_speech_no_pong_is_ever_posted(self):
        self.start("""
            post({type: "orvel.tts.ping"});
            await finish("first");
            post({type: "orvel.tts.ping"});
            speak("nobody to speak it");
            post({type: "orvel.tts.stop"});
            await finish("scenario");""", speech=False)
        self.assertEqual(self.result("first")["native"], False)
        self.assertEqual(self.result()["pongs"], [])



class ReplacedBuiltInsTest(BridgeCase):
    def test_built_ins_the_page_replaces_after_load_take_no_part(self):
        self.start("""
            await ready();
            const saved = [Function.prototype.call, String.prototype.slice, String.prototype.trim,
                           String.prototype.startsWith, window.URL];
            Function.prototype.call = function () { throw new Error("call replaced"); };
            String.prototype.slice = function () { return "sliced by the page"; };
            String.prototype.trim = function () { return "trimmed by the page"; };
            String.prototype.startsWith = function () { return false; };
            window.URL = function () { throw new Error("URL replaced"); };
            speak("  spoken as sent  ");
            await new Promise((r) => setTimeout(r, 1000));
            [Function.prototype.call, String.prototype.slice, String.prototype.trim,
             String.prototype.startsWith, window.URL] = saved;
            await finish("scenario");""")
        self.result()
        self.assertSpoken([said("spoken as sent")])

if __name__ == "__main__":
    unittest.main()
