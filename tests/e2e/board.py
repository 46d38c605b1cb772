"""A board page for the tests of what the shell must never lose: a stroke drawn on a canvas, text
typed by the user and a JavaScript value, and a button over the top left that runs `on_click`
(JS) when first really clicked. `BoardCase` clicks, types and reads the state back."""

import re
import subprocess
import time

from harness import PAGE_REPORT_JS, E2ECase, html
from harness.wait import wait_until
from shell import PANEL_HOST, PANEL_PATH

BOARD = """<!doctype html><body style="margin:0">
<button id="work" style="position:absolute;left:0;top:0;width:600px;height:300px">work</button>
<canvas id="c" width="100" height="100" style="position:absolute;left:0;top:320px"></canvas>
<textarea id="t" style="position:absolute;left:0;top:440px;width:300px;height:60px"></textarea>
<script>%s
function busy(ms) { const end = Date.now() + ms; while (Date.now() < end) {} }
const g = document.getElementById("c").getContext("2d");
g.fillStyle = "rgb(200, 10, 20)"; g.fillRect(10, 10, 30, 30);
window.boardValue = {strokes: 1, id: Math.random()};
// The work runs on the first click; the user's further clicks while it runs only ask again.
document.getElementById("work").addEventListener("click", () => {
  report("clicked", {});
  if (window.worked) return;
  window.worked = true;
  %s
});
%s
report("board", {value: window.boardValue.id});
</script>"""

# What the page's state reads as, from its own script.
READ_STATE = """
const pixel = Array.from(document.getElementById("c").getContext("2d")
                          .getImageData(20, 20, 1, 1).data);
return {pixel, text: document.getElementById("t").value, value: window.boardValue.id};"""

BAR_SHOWN = re.compile(r"test-hooks: bar (\w+) shown ([^|\n]*)((?: \| [^|\n]+)*)\n")


def board_page(on_click="", at_start=""):
    return html(BOARD % (PAGE_REPORT_JS, on_click, at_start))


class BoardCase(E2ECase):
    def serve_board(self, on_click="", at_start=""):
        self.servers.route(PANEL_HOST, PANEL_PATH, board_page(on_click, at_start))

    def board_loads(self):
        return len(self.servers.requests(lambda r: r.path == PANEL_PATH))

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.display.env(), check=True)

    def click_at(self, x, y):
        self.xdotool("mousemove", "--sync", x, y, "click", "1")

    def click_in(self, window, x=300, y=200):
        """A real click at (x, y) of the window's client area (the board's button by default)."""
        info = window.info()
        self.click_at(int(info["Absolute upper-left X"]) + x, int(info["Absolute upper-left Y"]) + y)
        return time.monotonic()

    def open_board(self, program, text="typed on the board"):
        """Waits for the board, types `text` into it for real and returns its state."""
        window = self.window_of(program)
        board = self.wait_for_report(lambda r: r["kind"] == "board" and
                                     r["_time"] > program.started)
        self.click_in(window, 100, 470)
        self.xdotool("type", "--delay", "20", text)
        state = self.state(program)
        self.assertEqual(state, {"pixel": [200, 10, 20, 255], "text": text,
                                 "value": board["value"]})
        return window, state

    def state(self, program, timeout=20):
        return self.run_js(program, READ_STATE, timeout=timeout)

    def bar_after(self, program, name, offset):
        """The bar `name` as first laid out shown after stderr's `offset`: (text, {button:
        (x, y)}), or None."""
        for match in BAR_SHOWN.finditer(program.stderr, offset):
            if match.group(1) != name:
                continue
            buttons = {}
            for part in match.group(3).split(" | ")[1:]:
                label, x, y = part.rsplit(" ", 2)
                buttons[label] = (int(x), int(y))
            return match.group(2), buttons
        return None

    def wait_for_bar(self, program, name, offset=0, timeout=20):
        try:
            return wait_until(lambda: self.bar_after(program, name, offset), timeout,
                              what="the %s bar" % name)
        except AssertionError as e:
            raise AssertionError("%s; stderr:\n%s" % (e, program.stderr)) from None

    def wait_for_bar_hidden(self, program, name, offset=0, timeout=20):
        return wait_until(lambda: ("test-hooks: bar %s hidden" % name) in program.stderr[offset:],
                          timeout, what="the %s bar to go" % name)
