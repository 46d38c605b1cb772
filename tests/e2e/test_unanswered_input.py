"""A page that is slow or stuck is the user's to wait for or reload: long work after a click and
a board that takes long to open both finish with the board as it was, and nothing is reloaded;
input left unanswered for 10 s shows a bar whose "Wait" keeps the page and whose "Reload" brings
it back; no dialog held open counts as a hang."""

import os
import subprocess
import time
import unittest

from board import BoardCase
from harness import x11
from harness.wait import wait_until
from test_web_process_recovery import web_processes

FOREIGN = "https://other.example"


def busy_loops(count, seconds):
    """`count` processes that keep a core busy for `seconds`, as on a loaded school laptop."""
    return [subprocess.Popen(["timeout", str(seconds), "sh", "-c", "while :; do :; done"])
            for _ in range(count)]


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
                        for p in load:
                            p.kill()
                            p.wait()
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


HELD = 30


class HeldDialogTest(BoardCase):
    """Dialogs held open for 30 s, with the user clicking the page behind them: no bar, no
    reload, and the answer reaches the page."""

    def dialogs(self, program, main):
        return [w for w in x11.windows_of(self.display, program.pid) if w != main]

    def hold(self, program, window):
        dialog = wait_until(lambda: self.dialogs(program, window), 20, what="the dialog")[0]
        [process] = web_processes(program.pid)
        end = time.monotonic() + HELD
        while time.monotonic() < end:
            self.click_in(window, 300, 200)
            time.sleep(5)
        self.assertNotIn("test-hooks: bar unresponsive shown", program.stderr)
        self.assertEqual(web_processes(program.pid), [process])
        return dialog

    def press(self, dialog, key):
        self.xdotool("windowactivate", "--sync", dialog.id, "key", key)

    def test_another_sites_confirm(self):
        self.servers.page(FOREIGN + "/frame", """<!doctype html><script>
fetch("https://harness.test/__beacon?name=asking");
const answer = confirm("Keep going?");
fetch("https://harness.test/__beacon?name=answered-" + answer);
</script>""")
        self.serve_board(at_start='document.body.insertAdjacentHTML("beforeend", '
                         '\'<iframe src="%s/frame" style="position:absolute;left:620px;'
                         'top:0"></iframe>\');' % FOREIGN)
        program = self.launch()
        window = self.window_of(program)
        self.wait_for_report(lambda r: r.get("beacon") == "asking")
        dialog = self.hold(program, window)
        self.press(dialog, "Return")
        self.wait_for_report(lambda r: r.get("beacon") == "answered-true")
        self.assertEqual(self.board_loads(), 1)
        self.assertNotIn("the web process", program.stderr)

    def test_the_leave_page_question(self):
        self.serve_board(at_start='addEventListener("beforeunload", e => e.preventDefault());')
        program = self.launch()
        window, state = self.open_board(program)
        window.close()
        dialog = self.hold(program, window)
        self.press(dialog, "Escape")  # stay
        wait_until(lambda: not dialog.exists(), 10, what="the question to go")
        self.assertEqual(self.state(program), state)
        self.assertEqual(self.board_loads(), 1)
        self.assertNotIn("the web process", program.stderr)
        window.close()
        dialog = wait_until(lambda: self.dialogs(program, window), 20, what="the question")[0]
        self.press(dialog, "Return")  # leave
        self.assertEqual(program.wait(20), 0, program.stderr)


if __name__ == "__main__":
    unittest.main()
