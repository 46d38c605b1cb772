"""The data directory filling up during a session is said in the window: a bar appears, with one
line, once the disk is full and the page's writes are being lost, and goes when space is back."""

import os
import time
import unittest

from board import BoardCase
from fixtures import tmpfs
from shell import DATA_DIR_NAME

SHOWN = "test-hooks: bar storage shown "
HIDDEN = "test-hooks: bar storage hidden"


class StorageFaultTest(BoardCase):
    def test_a_disk_that_fills_during_the_lesson_shows_the_bar_until_space_is_back(self):
        point = tmpfs.mount(self, "size=8m,mode=0755")
        data = os.path.join(point, "data")
        os.makedirs(os.path.join(data, DATA_DIR_NAME), mode=0o700)
        self.serve_board()
        program = self.launch(env={"XDG_DATA_HOME": data})
        self.open_board(program)
        self.assertNotIn(SHOWN, program.stderr)

        filler = tmpfs.fill(point)
        filled = time.monotonic()
        # A write that is lost, then the page goes on as the teacher works.
        self.run_js(program, 'localStorage.setItem("stroke", "x".repeat(100000)); return 0;')
        text, buttons = self.wait_for_bar(program, "storage", timeout=65)
        self.assertLess(time.monotonic() - filled, 65)
        self.assertEqual(text, "The disk is full or cannot be written: changes on the panel are "
                               "no longer being kept.")
        self.assertEqual(buttons, {})
        lines = [line for line in program.stderr.splitlines()
                 if "changes to the page's data are not being kept" in line]
        self.assertEqual(len(lines), 1, program.stderr)
        self.assertIn(os.path.join(data, DATA_DIR_NAME), lines[0])

        os.remove(filler)
        freed = time.monotonic()
        self.wait_for_bar_hidden(program, "storage", timeout=65)
        self.assertLess(time.monotonic() - freed, 65)
        self.assertIn("takes writes again", program.stderr)
        self.window_of(program).close()
        self.assertEqual(program.wait(20), 0, program.stderr)


if __name__ == "__main__":
    unittest.main()
