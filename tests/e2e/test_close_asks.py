"""Closing the window asks when the panel asks: with beforeunload armed, a close shows the
leave-page question; "Stay" keeps the window and the board, "Leave" ends with status 0. A second
close while the question is up, and the signals of a session's end, close without asking."""

import os
import signal
import time
import unittest

from board import BoardCase
from harness import x11
from harness.wait import wait_until

ARMED = 'addEventListener("beforeunload", e => e.preventDefault());'


class CloseAsksTest(BoardCase):
    def question(self, program, window):
        return wait_until(lambda: [w for w in x11.windows_of(self.display, program.pid)
                                   if w != window], 20, what="the leave-page question")[0]

    def test_stay_keeps_the_board_and_leave_closes(self):
        self.serve_board(at_start=ARMED)
        program = self.launch()
        window, state = self.open_board(program)
        window.close()
        question = self.question(program, window)
        self.assertEqual(question.name(), "Leave page")
        self.xdotool("windowactivate", "--sync", question.id, "key", "Escape")  # stay
        wait_until(lambda: not question.exists(), 10, what="the question to go")
        self.assertTrue(window.exists())
        self.assertEqual(self.state(program), state)
        window.close()
        question = self.question(program, window)
        self.xdotool("windowactivate", "--sync", question.id, "key", "Return")  # leave
        self.assertEqual(program.wait(20), 0, program.stderr)

    def test_a_page_without_beforeunload_closes_at_once(self):
        self.serve_board()
        program = self.launch()
        window, _ = self.open_board(program)
        window.close()
        self.assertEqual(program.wait(10), 0, program.stderr)

    def test_ends_that_do_not_ask(self):
        for how in ("second close", signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(str(how)):
                self.serve_board(at_start=ARMED)
                program = self.launch()
                window, _ = self.open_board(program)
                if how == "second close":
                    window.close()
                    self.question(program, window)
                    window.close()
                    expected = 0
                else:
                    os.kill(program.pid, how)
                    expected = 128 + how
                asked = time.monotonic()
                self.assertEqual(program.wait(10), expected, program.stderr)
                self.assertLess(time.monotonic() - asked, 5)


if __name__ == "__main__":
    unittest.main()
