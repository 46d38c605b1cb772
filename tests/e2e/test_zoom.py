"""Zoom in the real window: Ctrl+plus, Ctrl+minus, Ctrl+0 and Ctrl+wheel change the page's zoom
in browser steps, a page that takes Ctrl+wheel for itself keeps it, and the level the user chose
is back after a restart."""

import os
import subprocess
import time
import unittest

from harness import PAGE_REPORT_JS, E2ECase, html
from harness.wait import wait_until
from shell import DATA_DIR_NAME, PANEL_URL

# A page that does not scroll; with `take`, it keeps Ctrl+wheel and Ctrl+plus for its own canvas.
PAGE = """<!doctype html><body style="margin:0;overflow:hidden;height:100vh"><script>%s
if (%s) {
  addEventListener("wheel", e => { if (e.ctrlKey) e.preventDefault(); }, {passive: false});
  addEventListener("keydown", e => { if (e.ctrlKey && e.key == "+") e.preventDefault(); });
}
</script>"""

SIZE = "return [innerWidth, devicePixelRatio, visualViewport.width];"


class ZoomTest(E2ECase):
    def start(self, take=False, home=None):
        self.servers.page(PANEL_URL, html(PAGE % (PAGE_REPORT_JS, "true" if take else "false")))
        program = self.launch(home=home)
        window = self.window_of(program)
        self.wait_for_report(lambda r: r["kind"] == "load", program=program)
        return program, window

    def xdotool(self, window, *args):
        subprocess.run(["xdotool", "windowactivate", "--sync", str(window.id), *args],
                       env=self.display.env(), check=True)

    def zoom_of(self, program, unzoomed_width):
        """The page's zoom, as its CSS width of the same window tells it."""
        width = self.run_js(program, SIZE)[0]
        return round(unzoomed_width / width, 2)

    def wait_zoom(self, program, unzoomed_width, level):
        wait_until(lambda: self.zoom_of(program, unzoomed_width) == level, 10,
                   what="zoom %s" % level)

    def test_keys_step_and_reset_and_the_level_outlives_the_program(self):
        home = self.new_home()
        program, window = self.start(home=home)
        width, ratio, viewport = self.run_js(program, SIZE)
        for _ in range(3):
            self.xdotool(window, "key", "ctrl+plus")
        self.wait_zoom(program, width, 1.5)
        zoomed = self.run_js(program, SIZE)
        self.assertLess(zoomed[2], viewport)
        self.xdotool(window, "key", "ctrl+0")
        self.wait_zoom(program, width, 1.0)
        self.assertEqual(self.run_js(program, SIZE), [width, ratio, viewport])
        for key, level in (("ctrl+minus", 0.9), ("ctrl+equal", 1.0), ("ctrl+KP_Add", 1.1)):
            self.xdotool(window, "key", key)
            self.wait_zoom(program, width, level)
        with open(os.path.join(home.data, DATA_DIR_NAME, "zoom-level")) as f:
            self.assertEqual(f.read(), "110\n")
        window.close()
        self.assertEqual(program.wait(), 0)

        program, window = self.start(home=home)
        self.wait_zoom(program, width, 1.1)

    def test_ctrl_wheel_and_keys_zoom_unless_the_page_takes_them(self):
        for take, levels in ((True, (1.0, 1.0)), (False, (1.1, 1.25))):
            with self.subTest(take=take):
                program, window = self.start(take)
                width = self.run_js(program, SIZE)[0]
                for action, level in zip((["mousemove", "--sync", "400", "400", "keydown",
                                           "ctrl", "click", "4", "keyup", "ctrl"],
                                          ["key", "ctrl+plus"]), levels):
                    self.xdotool(window, *action)
                    # The page has seen the input by the time it answers the next script.
                    self.run_js(program, "return 0;")
                    if take:
                        # What the view would do with an input left to it, it has done.
                        time.sleep(1)
                        self.assertEqual(self.zoom_of(program, width), level)
                    else:
                        self.wait_zoom(program, width, level)
                program.kill()


if __name__ == "__main__":
    unittest.main()
