"""The panel prints as in a browser: a real click on its button that calls print() opens the
print dialog, a window of the program's over the panel; the same from a frame of another site
opens nothing."""

import time
import unittest

from board import BoardCase
from harness import html, x11
from harness.wait import wait_until

FOREIGN = "https://other.example"
FRAME = html("""<!doctype html><body style="margin:0">
<button id="p" style="width:300px;height:200px">print</button>
<script>document.getElementById("p").addEventListener("click", () => {
  fetch("https://harness.test/__beacon?name=frame-print"); print();
  fetch("https://harness.test/__beacon?name=frame-printed");
});</script>""")


class PrintTest(BoardCase):
    def others(self, program, main):
        return [w for w in x11.windows_of(self.display, program.pid) if w != main]

    def test_the_panel_prints_and_a_foreign_frame_does_not(self):
        self.servers.page(FOREIGN + "/frame", FRAME)
        self.serve_board(
            on_click="print();",
            at_start='document.body.insertAdjacentHTML("beforeend", \'<iframe src="%s/frame" '
                     'style="position:absolute;left:620px;top:0;width:320px;height:220px;'
                     'border:0"></iframe>\');' % FOREIGN)
        program = self.launch()
        window = self.window_of(program)
        self.wait_for_report(lambda r: r["kind"] == "board")
        self.wait_for_report(lambda r: r.get("kind") == "load" and
                             r.get("href") == FOREIGN + "/frame")

        # The foreign frame first: its print() returns, and no window comes.
        self.click_in(window, 770, 100)
        self.wait_for_report(lambda r: r.get("beacon") == "frame-printed")
        time.sleep(3)
        self.assertEqual(self.others(program, window), [])

        self.click_in(window, 300, 150)
        dialog = wait_until(lambda: self.others(program, window), 20,
                            what="the print dialog")[0]
        self.assertEqual(dialog.pid(), program.pid)
        self.xdotool("windowactivate", "--sync", dialog.id, "key", "Escape")
        wait_until(lambda: not dialog.exists(), 10, what="the print dialog to close")
        # The panel goes on as before.
        self.assertEqual(self.run_js(program, "return 1 + 1;"), 2)
        window.close()
        self.assertEqual(program.wait(20), 0, program.stderr)


if __name__ == "__main__":
    unittest.main()
