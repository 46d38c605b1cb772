"""A page that is slow is left to work: 30 s of work after a click (on an idle machine and on
one with a busy loop per core) and a board that takes 12 s to open both finish with the board as
it was, and nothing is reloaded."""

import os
import signal
import subprocess
import time
import unittest

from board import BoardCase
from harness.wait import wait_until
from test_web_process_recovery import web_processes


def busy_loops(count, seconds):
    """`count` processes that keep a core busy for `seconds`, as on a loaded school laptop. Each
    in a process group of its own, which end_busy_loops ends whole: killing `timeout` alone would
    leave its shell spinning."""
    return [subprocess.Popen(["timeout", str(seconds), "sh", "-c", "while :; do :; done"],
                             start_new_session=True)
            for _ in range(count)]


def end_busy_loops(loops):
    for p in loops:
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        p.wait()


class SlowPageTest(BoardCase):
    def test_long_work_finishes_with_the_board_as_it_was(self):
        cases = [
            # (what, JS run on a click, JS run as the board opens, busy loops beside)
            ("30 s of work after a click", "busy(30000); report('done', {});", "", 0),
            ("a board that takes 12 s to open", "", "busy(12000); report('done', {});", 0),
            ("30 s of work on a loaded machine", "busy(30000); report('done', {});", "", 30),
        ]
        for what, on_click, at_start, loops in cases:
            with self.subTest(what):
                self.serve_board(on_click, at_start)
                loads = self.board_loads()
                program = self.launch()
                if at_start:
                    window = self.window_of(program)
                    done = self.wait_for_report(lambda r: r["kind"] == "done" and
                                                r["_time"] > program.started, timeout=40)
                    _, state = self.open_board(program)
                    [process] = web_processes(program.pid)
                else:
                    window, state = self.open_board(program)
                    [process] = web_processes(program.pid)
                    load = busy_loops(loops, 60)
                    try:
                        clicked = self.click_in(window)
                        time.sleep(1)
                        self.click_in(window)  # the user tries again meanwhile
                        done = self.wait_for_report(lambda r: r["kind"] == "done" and
                                                    r["_time"] > clicked, timeout=90,
                                                    what="the work done; stderr:\n%s"
                                                    % program.stderr)
                    finally:
                        end_busy_loops(load)
                    self.assertGreater(done["_time"] - clicked, 29)
                self.assertEqual(self.state(program), state)
                self.assertEqual(web_processes(program.pid), [process])
                self.assertEqual(self.board_loads(), loads + 1)
                self.assertNotIn("the web process", program.stderr)
                # A bar the wait may have shown goes by itself once the page answers.
                wait_until(lambda: program.stderr.count("test-hooks: bar unresponsive shown")
                           == 0 or "test-hooks: bar unresponsive hidden" in program.stderr,
                           10, what="the bar gone")
                window.close()
                self.assertEqual(program.wait(20), 0, program.stderr)


if __name__ == "__main__":
    unittest.main()
