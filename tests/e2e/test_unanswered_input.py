"""Input left unanswered for 10 s shows a bar whose "Wait" keeps the page and its board and
whose "Reload" brings a page in an endless loop back; nothing happens while nobody touches it."""

import time
import unittest

from board import BoardCase
from test_web_process_recovery import web_processes


class StuckPageTest(BoardCase):
    def test_wait_keeps_the_page_and_its_board(self):
        # 40 s of work: the bar comes within 15 s of the input that went unanswered; "Wait"
        # hides it, and the work finishes on the same board.
        self.serve_board("busy(40000); report('done', {});")
        program = self.launch()
        window, state = self.open_board(program)
        [process] = web_processes(program.pid)
        self.click_in(window)
        time.sleep(1)
        offset = len(program.stderr)
        second = self.click_in(window)
        text, buttons = self.wait_for_bar(program, "unresponsive", offset, timeout=15)
        self.assertLess(time.monotonic() - second, 15)
        self.assertEqual(text, "The panel is not responding")
        self.assertEqual(sorted(buttons), ["Reload", "Wait"])
        self.click_at(*buttons["Wait"])
        self.wait_for_bar_hidden(program, "unresponsive", offset)
        self.wait_for_report(lambda r: r["kind"] == "done", timeout=60)
        self.assertEqual(self.state(program), state)
        self.assertEqual(web_processes(program.pid), [process])
        self.assertEqual(self.board_loads(), 1)
        self.assertNotIn("the web process", program.stderr)

    def test_reload_brings_a_page_in_an_endless_loop_back(self):
        self.serve_board("for (;;) {}")
        program = self.launch()
        window, _ = self.open_board(program)
        [victim] = web_processes(program.pid)
        self.click_in(window)
        # Left alone, nothing happens: only input that goes unanswered brings the bar.
        time.sleep(2)
        offset = len(program.stderr)
        second = self.click_in(window)
        _, buttons = self.wait_for_bar(program, "unresponsive", offset, timeout=15)
        self.assertLess(time.monotonic() - second, 15)
        self.click_at(*buttons["Reload"])
        back = self.wait_for_report(lambda r: r["kind"] == "board" and r["_time"] > second,
                                    timeout=20, what="the board back")
        self.assertNotIn(victim, web_processes(program.pid))
        self.assertIn("the web process left input unanswered and was ended at the user's "
                      "choice: reloading", program.stderr)
        self.assertEqual(self.board_loads(), 2)
        # The new page answers: calls work again.
        self.assertEqual(self.run_js(program, 'return await window.__ORVEL_IPC__.invoke('
                                              '"core:app.name");'), "Orvel-whiteboard")
        self.assertGreater(back["_time"], second)


if __name__ == "__main__":
    unittest.main()
