"""A speech service that hangs, or a `which` that never returns, costs the window a bound, not
one per call: the first cancel is waited for up to its bound, later calls do not wait again
while the service hangs, at most one speech process runs at a time, every child (with what it
started itself) ends at its bound or with the program, and no thread or descriptor piles up."""

import os
import signal
import time
import unittest

from harness import E2ECase, html, leftovers, wait_until
from shell import PANEL_HOST, PANEL_PATH

CANCEL_BOUND = 2.0
PROBE_BOUND = 2.0

# "spd-say -C" hangs, as with a service that no longer answers; speaking returns at once.
HUNG_CANCEL = 'if sys.argv[1:] == ["-C"]:\n    time.sleep(3600)'
# Every run hangs, the way the client does when the service takes a connection and never
# answers. It waits in a child of its own, as a wrapper script around the client would.
HUNG_ALL = 'import subprocess\nsubprocess.run(["/bin/sleep", "3600"])'

SPEAK_ALL = """
  const started = performance.now();
  for (let i = 0; i < %d; i++) {
    await window.__ORVEL_IPC__.invoke("tts_speak", {text: "word " + i, lang: "fa-IR"});
  }
  return (performance.now() - started) / 1000;"""


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        return False


def thread_count(pid):
    return len(os.listdir("/proc/%d/task" % pid))


def descriptor_count(pid):
    return len(os.listdir("/proc/%d/fd" % pid))


class HungSpeechServiceTest(E2ECase):
    def setUp(self):
        super().setUp()
        self.servers.route(PANEL_HOST, PANEL_PATH, html("<!doctype html><p>panel</p>"))
        self.stand_in = self.stand_ins()

    def open_panel(self, **stand_ins):
        for name, script in stand_ins.items():
            self.stand_in.add(name.replace("_", "-"), script=script)
        program = self.launch(path_prepend=[self.stand_in.dir])
        self.window_of(program)
        self.wait_for_report(lambda r: r["kind"] == "load" and r["top"], program=program)
        return program

    def calls(self, name="spd-say"):
        return self.stand_in.calls(name)

    def cancels(self):
        return [c for c in self.calls() if c["argv"] == ["-C"]]

    def children(self):
        """Live processes of the stand-ins, the children they started included."""
        return [(pid, command) for pid, command in leftovers.marked(self.marker)
                if self.stand_in.dir in command or command.startswith("/bin/sleep")]

    def test_a_hung_cancel_is_waited_for_once(self):
        program = self.open_panel(spd_say=HUNG_CANCEL)
        threads_before = thread_count(program.pid)
        took = self.run_js(program, SPEAK_ALL % 50, timeout=30)
        self.assertLess(took, CANCEL_BOUND + 3, "50 calls against a hung service")
        # A few asks of whether the service is back, not one per call.
        self.assertGreaterEqual(len(self.cancels()), 1)
        self.assertLess(len(self.cancels()), 10)
        wait_until(lambda: not self.children(), timeout=CANCEL_BOUND + 5,
                   what="every cancel to end at its bound: %s" % self.children())
        wait_until(lambda: thread_count(program.pid) <= threads_before, timeout=10,
                   what="the thread count to come back to %d (now %d)"
                   % (threads_before, thread_count(program.pid)))

    def test_calls_behind_a_hung_speech_answer_at_once(self):
        # The cancel that hangs is waited for off the UI thread: neither the speech nor the
        # calls right behind it wait for it, and the page's own timers run on time meanwhile.
        program = self.open_panel(spd_say=HUNG_CANCEL)
        times = self.run_js(program, """
  const invoke = window.__ORVEL_IPC__.invoke;
  await invoke("tts_available");
  const timed = async (call) => {
    const started = performance.now();
    await call();
    return (performance.now() - started) / 1000;
  };
  const late = [];
  let last = performance.now();
  const timer = setInterval(() => { const now = performance.now(); late.push(now - last);
                                    last = now; }, 20);
  const first = await timed(() => invoke("tts_speak", {text: "first"}));
  const behind = [await timed(() => invoke("tts_available")),
                  await timed(() => invoke("tts_speak", {text: "second"})),
                  await timed(() => invoke("tts_stop"))];
  await new Promise((resolve) => setTimeout(resolve, 1000));
  clearInterval(timer);
  return {first, behind, longest_gap: Math.max(...late) / 1000};""", timeout=30)
        self.assertLess(times["first"], 0.05, times)
        self.assertLess(max(times["behind"]), 0.05, times)
        self.assertLess(times["longest_gap"], 0.5, times)
        self.assertTrue(self.cancels(), "the cancel that hangs was started")
        wait_until(lambda: not self.children(), timeout=CANCEL_BOUND + 5,
                   what="every cancel to end at its bound: %s" % self.children())

    def test_a_client_that_never_returns_costs_at_most_three_processes(self):
        program = self.open_panel(spd_say=HUNG_ALL)
        descriptors_before = descriptor_count(program.pid)
        took = self.run_js(program, SPEAK_ALL % 100, timeout=60)
        self.assertLess(took, CANCEL_BOUND + 5, "100 calls against a client that never returns")
        # Each stand-in run is a script and its sleep.
        self.assertLessEqual(len(self.children()), 2 * 3, self.children())
        self.assertLessEqual(descriptor_count(program.pid), descriptors_before + 5)
        self.assertTrue(self.children(), "the last speech is still under way")

        window = self.window_of(program)
        window.close()
        self.assertEqual(program.wait(timeout=10), 0, program.stderr)
        wait_until(lambda: not self.children(), timeout=1,
                   what="the speech processes to end with the window: %s" % self.children())

    def test_a_close_during_the_calls_takes_effect_soon(self):
        program = self.open_panel(spd_say=HUNG_CANCEL)
        window = self.window_of(program)
        self.servers.queue_script(program.launch, SPEAK_ALL % 50)
        wait_until(lambda: self.cancels(), what="the first cancel")
        time.sleep(1)
        closed_at = time.monotonic()
        window.close()
        self.assertEqual(program.wait(timeout=10), 0, program.stderr)
        self.assertLess(time.monotonic() - closed_at, 3)

    def test_a_cancel_still_running_ends_with_the_program(self):
        # The first call learns that the service hangs; a later one asks whether it is back
        # with a cancel that nobody waits for, and the program ends while that one still runs:
        # by the window's close, or by a signal from the session's end.
        for end in ("close", signal.SIGTERM):
            with self.subTest(end=str(end)):
                self.stand_in = self.stand_ins()
                hung_cancel = HUNG_CANCEL.replace("time.sleep(3600)", HUNG_ALL.replace(
                    "\n", "\n    "))
                program = self.open_panel(spd_say=hung_cancel)
                self.run_js(program, """
  const speak = () => window.__ORVEL_IPC__.invoke("tts_speak", {text: "word"});
  await speak();
  // The first cancel is waited for, off the UI thread, up to its bound; the second speech
  // comes after it, when the service counts as hung.
  await new Promise((resolve) => setTimeout(resolve, %d));
  await speak();""" % ((CANCEL_BOUND + 0.5) * 1000), timeout=30)
                probe = wait_until(lambda: self.cancels()[1:], what="a second cancel")[0]
                wait_until(lambda: len(self.children()) >= 2, what="the cancel's own child")
                if end == "close":
                    self.window_of(program).close()
                    expected = 0
                else:
                    os.kill(program.pid, end)
                    expected = 128 + end
                self.assertEqual(program.wait(timeout=10), expected, program.stderr)
                wait_until(lambda: not self.children(), timeout=0.5,
                           what="the cancel and its child to end with the program: %s"
                           % self.children())
                self.assertLess(time.monotonic(), probe["time"] + CANCEL_BOUND,
                                "the cancel's own bound passed first; the check proves nothing")

    def test_a_which_that_never_returns(self):
        # First on PATH, as a `which` on an unreachable network mount would be. The first call
        # waits for it at most its bound, the answer is kept, and the window still closes.
        for case in ("answers", "closes"):
            with self.subTest(case=case):
                self.stand_in = self.stand_ins()
                self.stand_in.add("spd-say")
                program = self.open_panel(which=HUNG_ALL)
                if case == "answers":
                    answers = self.run_js(program, """
  const timed = async (call) => {
    const started = performance.now();
    let answer;
    try { answer = await call(); } catch (e) { answer = "rejected: " + e; }
    return [answer, (performance.now() - started) / 1000];
  };
  const invoke = window.__ORVEL_IPC__.invoke;
  return [await timed(() => invoke("tts_available")),
          await timed(() => invoke("tts_speak", {text: "word"})),
          await timed(() => invoke("tts_stop"))];""", timeout=30)
                    (available, first), (spoken, second), (stopped, third) = answers
                    self.assertEqual((available, spoken, stopped), (
                        False, "rejected: no tts backend: which spd-say did not answer within 2 s",
                        None))
                    self.assertLess(first, 5)
                    self.assertLess(max(second, third), 0.5)
                    self.assertEqual(len(self.calls("which")), 1)
                    wait_until(lambda: not self.children(), timeout=3,
                               what="the hung which to end at its bound: %s" % self.children())
                    self.window_of(program).close()
                    self.assertEqual(program.wait(timeout=10), 0, program.stderr)
                else:
                    self.servers.queue_script(
                        program.launch, 'return window.__ORVEL_IPC__.invoke("tts_available");')
                    self.stand_in.wait_for_call(name="which")
                    closed_at = time.monotonic()
                    self.window_of(program).close()
                    self.assertEqual(program.wait(timeout=10), 0, program.stderr)
                    self.assertLess(time.monotonic() - closed_at, 5)
                    wait_until(lambda: not self.children(), timeout=1,
                               what="the which to end with the program: %s" % self.children())
                self.assertEqual(self.calls("spd-say"), [])

    def test_a_failing_client_is_said_once(self):
        # speech-dispatcher without an output module: every run of the client exits 1.
        self.stand_in.add("spd-say", status=1)
        program = self.launch(path_prepend=[self.stand_in.dir])
        self.window_of(program)
        self.wait_for_report(lambda r: r["kind"] == "load" and r["top"], program=program)
        available = self.run_js(program, """
  const invoke = window.__ORVEL_IPC__.invoke;
  for (const text of ["one", "two", "three"]) {
    await invoke("tts_speak", {text});
    await new Promise((resolve) => setTimeout(resolve, 300));
  }
  return invoke("tts_available");""", timeout=30)
        self.assertTrue(available, "the client is there; only its service fails")
        wait_until(lambda: len([c for c in self.calls() if c["argv"] != ["-C"]]) == 3,
                   what="three speech runs")
        time.sleep(0.5)
        self.window_of(program).close()
        self.assertEqual(program.wait(timeout=10), 0, program.stderr)
        lines = [line for line in program.stderr.splitlines() if "spd-say" in line]
        self.assertEqual(lines, ["spd-say (cancel) ended with exit status 1: speech is likely "
                                 "not heard (said once per run)"], program.stderr)


if __name__ == "__main__":
    unittest.main()
