"""No dialog held open counts as a hang: another site's confirm and the leave-page question,
each held 30 s while the user clicks the page behind it, bring no bar and no reload, and the
answer reaches the page."""

import time
import unittest

from board import BoardCase
from harness import x11
from harness.wait import wait_until
from test_web_process_recovery import web_processes

FOREIGN = "https://other.example"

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
