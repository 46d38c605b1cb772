"""A speech service whose cancel never returns costs the window one bound, not one per call:
the first cancel is waited for up to its bound and then killed, later calls do not wait again
while the service hangs, no cancel process outlives its bound, and no thread is left behind."""

import os
import time
import unittest

from harness import E2ECase, html, wait_until
from shell import PANEL_HOST, PANEL_PATH

CANCEL_BOUND = 2.0
CALLS = 50

# "spd-say -C" hangs, as with a service that no longer answers; speaking returns at once.
HUNG_CANCEL = 'if sys.argv[1:] == ["-C"]:\n    time.sleep(3600)'

SPEAK_ALL = """
  const started = performance.now();
  for (let i = 0; i < %d; i++) {
    await window.__ORVEL_IPC__.invoke("tts_speak", {text: "word " + i, lang: "fa-IR"});
  }
  return (performance.now() - started) / 1000;""" % CALLS


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def thread_count(pid):
    return len(os.listdir("/proc/%d/task" % pid))


class HungSpeechServiceTest(E2ECase):
    def setUp(self):
        super().setUp()
        self.servers.route(PANEL_HOST, PANEL_PATH, html("<!doctype html><p>panel</p>"))
        self.spd_say = self.stand_ins()
        self.spd_say.add("spd-say", script=HUNG_CANCEL)

    def open_panel(self):
        program = self.launch(path_prepend=[self.spd_say.dir])
        self.window_of(program)
        self.wait_for_report(lambda r: r["kind"] == "load" and r["top"], program=program)
        return program

    def cancels(self):
        return self.spd_say.calls("spd-say") and [
            c for c in self.spd_say.calls("spd-say") if c["argv"] == ["-C"]]

    def test_fifty_calls_wait_one_bound(self):
        program = self.open_panel()
        threads_before = thread_count(program.pid)
        took = self.run_js(program, SPEAK_ALL, timeout=30)
        self.assertLess(took, 5, "50 calls against a hung service")
        self.assertEqual(len([c for c in self.spd_say.calls("spd-say") if c["argv"] != ["-C"]]),
                         CALLS)
        cancels = self.cancels()
        self.assertGreaterEqual(len(cancels), 1)
        # A few probes of whether the service is back, not one per call.
        self.assertLess(len(cancels), 10)

        # Every cancel is gone once its bound has passed.
        wait_until(lambda: time.monotonic() > max(c["time"] for c in self.cancels())
                   + CANCEL_BOUND + 1, timeout=10, what="the last bound to pass")
        for cancel in self.cancels():
            self.assertFalse(alive(cancel["pid"]), "a cancel outlived its bound")
        wait_until(lambda: thread_count(program.pid) <= threads_before, timeout=10,
                   what="the thread count to come back to %d (now %d)"
                   % (threads_before, thread_count(program.pid)))

    def test_a_close_during_the_calls_takes_effect_soon(self):
        program = self.open_panel()
        window = self.window_of(program)
        self.servers.queue_script(program.launch, SPEAK_ALL)
        wait_until(lambda: self.cancels(), what="the first cancel")
        time.sleep(1)
        closed_at = time.monotonic()
        window.close()
        self.assertEqual(program.wait(timeout=10), 0, program.stderr)
        self.assertLess(time.monotonic() - closed_at, 3)

    def test_a_cancel_still_running_ends_with_the_program(self):
        program = self.open_panel()
        window = self.window_of(program)
        # The first call learns that the service hangs; one later asks whether it is back with
        # a cancel that nobody waits for, and the window closes while that one still runs.
        self.run_js(program, """
  const speak = () => window.__ORVEL_IPC__.invoke("tts_speak", {text: "word"});
  await speak();
  await new Promise((resolve) => setTimeout(resolve, 300));
  await speak();""", timeout=30)
        probe = wait_until(lambda: self.cancels()[1:], what="a second cancel")[0]
        self.assertTrue(alive(probe["pid"]))
        window.close()
        self.assertEqual(program.wait(timeout=10), 0, program.stderr)
        wait_until(lambda: not alive(probe["pid"]), timeout=0.5,
                   what="the cancel to end with the program")
        self.assertLess(time.monotonic(), probe["time"] + CANCEL_BOUND,
                        "the cancel's own bound passed first; the check proves nothing")

if __name__ == "__main__":
    unittest.main()
