"""A finger and a pen on the board, in the real window: the test build plays GDK touch and tablet
events into the view (PLATFORM_TEST_INPUT, a FIFO; see tests/e2e/README.md), as GTK delivers a
touchscreen's and a tablet's, and the page, written against Pointer Events only, reads back what
it got."""

import os
import subprocess
import tempfile
import unittest

from harness import E2ECase, MapWatcher, html, wait_until
from shell import PANEL_URL

INNER_URL = "https://panel.orvel.example/app/inner"

# A board as whiteboards are written: a canvas that draws from pointermove, touch-action: none,
# passive listeners; beside it a plain area that scrolls, and an inner frame with a board of its
# own. Every pointer, touch, mouse, wheel and contextmenu event is logged in order.
LOGGER = """
window.__log = [];
const types = ["pointerover", "pointerenter", "pointerdown", "pointermove", "pointerup",
               "pointercancel", "pointerout", "pointerleave", "gotpointercapture",
               "lostpointercapture", "touchstart", "touchmove", "touchend", "touchcancel",
               "mousedown", "mouseup", "click", "wheel", "contextmenu"];
for (const type of types) {
  addEventListener(type, (e) => {
    __log.push({type, id: e.pointerId, kind: e.pointerType, primary: e.isPrimary,
                x: e.clientX ?? e.touches?.[0]?.clientX, pressure: e.pressure,
                buttons: e.buttons, tiltX: e.tiltX, tiltY: e.tiltY, trusted: e.isTrusted,
                touches: e.touches?.length, target: e.target.id || e.target.nodeName});
  }, {capture: true, passive: true});
}
"""
BOARD = """<!doctype html>
<style>
  body { margin: 0; }
  #board { position: absolute; left: 0; top: 0; width: 600px; height: 500px;
           touch-action: none; }
  #plain { position: absolute; left: 700px; top: 0; width: 300px; height: 400px;
           overflow: auto; }
  #plain div { height: 3000px; }
  iframe { position: absolute; left: 0; top: 520px; width: 400px; height: 200px; border: 0; }
</style>
<canvas id="board" width="600" height="500"></canvas>
<div id="plain"><div id="text">plain</div></div>
<button id="save" style="position: absolute; left: 620px; top: 420px; width: 150px;
                         height: 60px; touch-action: none">save</button>
<iframe src="%s"></iframe>
<script>%s
const board = document.getElementById("board");
const pen = board.getContext("2d");
board.addEventListener("pointerdown", (e) => {
  board.setPointerCapture(e.pointerId);
  pen.beginPath();
  pen.moveTo(e.offsetX, e.offsetY);
}, {passive: true});
board.addEventListener("pointermove", (e) => {
  if (!e.buttons) return;
  pen.lineWidth = 6;
  pen.lineTo(e.offsetX, e.offsetY);
  pen.stroke();
}, {passive: true});
document.getElementById("save").addEventListener("click", () => {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob(["the board"]));
  a.download = "board.png";
  a.click();
});
window.__inked = (x0, y0, x1, y1) => {
  const pixels = pen.getImageData(x0, y0, x1 - x0, y1 - y0).data;
  let inked = 0;
  for (let i = 3; i < pixels.length; i += 4) if (pixels[i]) inked++;
  return inked;
};
</script>""" % (INNER_URL, LOGGER)
INNER = """<!doctype html>
<style>body { margin: 0; } #inner { width: 400px; height: 200px; touch-action: none; }</style>
<div id="inner"></div><script>%s</script>""" % LOGGER


def drag(finger, points, step_ms=8):
    lines = ["touch begin %d %d %d" % (finger, *points[0])]
    for point in points[1:]:
        lines += ["wait %d" % step_ms, "touch update %d %d %d" % (finger, *point)]
    return lines + ["touch end %d %d %d" % (finger, *points[-1])]


class TouchPenCase(E2ECase):
    touch_env = {"PLATFORM_TEST_TOUCHSCREEN": "1"}

    def setUp(self):
        super().setUp()
        folder = tempfile.mkdtemp(prefix="orvel-input-")
        self.addCleanup(lambda: (os.unlink(self.fifo), os.rmdir(folder)))
        self.fifo = os.path.join(folder, "input")
        os.mkfifo(self.fifo)
        self.servers.page(PANEL_URL, html(BOARD))
        self.servers.page(INNER_URL, html(INNER))
        self.shell = self.launch(home=self.prepare_home(),
                                 env=dict(self.touch_env, PLATFORM_TEST_INPUT=self.fifo))
        window = self.window_of(self.shell)
        self.wait_for_report(lambda r: r["kind"] == "load" and not r["top"], program=self.shell)
        self.wait_for_report(lambda r: r["kind"] == "load" and r["top"], program=self.shell)
        self.marks = 0
        # The X pointer rests over the maximized window, and on a busy machine the engine may
        # deliver its crossing into the view late, as a mouse pointer among a test's events.
        # Moves of the mouse's own, once the page has logged them, come after any such event;
        # every test's log starts after them.
        info = window.info()
        x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
        for dx in (1100, 1110):
            subprocess.run(["xdotool", "mousemove", "--sync", str(x + dx), str(y + 600)],
                           env=self.display.env(), check=True)
        self.settled_log(lambda e: e["type"] == "pointermove" and e["kind"] == "mouse"
                         and e["x"] == 1110)

    def prepare_home(self):
        return None

    def play(self, lines):
        """Plays lines into the view and waits until the program has played them all."""
        self.marks += 1
        mark = "m%d" % self.marks
        with open(self.fifo, "w") as fifo:
            fifo.write("\n".join(lines + ["mark " + mark]) + "\n")
        self.shell.wait_for_stderr("test-hooks: input played %s\n" % mark)

    def log(self, frame="top"):
        source = ("return window.__log.splice(0);" if frame == "top" else
                  "return document.querySelector('iframe').contentWindow.__log.splice(0);")
        return self.run_js(self.shell, source)

    def settled_log(self, until, frame="top"):
        """The page's log once an event matching until has arrived."""
        seen = []
        def done():
            seen.extend(self.log(frame))
            return any(until(e) for e in seen)
        wait_until(done, 20, what="the page's events")
        return seen


def pointer_events(log, kind=None):
    return [e for e in log if e["type"].startswith("pointer") and kind in (None, e["kind"])]


class TouchTest(TouchPenCase):
    def test_one_finger_drag_draws_with_one_touch_pointer_and_no_wheel(self):
        self.play(drag(0, [(100 + 10 * i, 200 + 3 * i) for i in range(30)]))
        log = self.settled_log(lambda e: e["type"] == "pointerleave" and e["target"] == "HTML")
        pointers = pointer_events(log)
        self.assertEqual({e["kind"] for e in pointers}, {"touch"})
        self.assertEqual(len({e["id"] for e in pointers}), 1)
        self.assertTrue(all(e["primary"] for e in pointers))
        on_board = [e["type"] for e in pointers if e["target"] == "board"]
        self.assertEqual(on_board[:3], ["pointerover", "pointerenter", "pointerdown"])
        self.assertEqual(set(on_board[3:-3]), {"pointermove"})
        self.assertEqual(on_board[-3:], ["pointerup", "pointerout", "pointerleave"])
        # Each move comes just before the page's own touchmove of it, at the same place, in the
        # finger's order (a busy engine may coalesce touchmoves, and then their pointer moves).
        moves = [(e["type"], e["x"]) for e in log if e["type"] in ("pointermove", "touchmove")]
        xs = [x for _, x in moves[::2]]
        self.assertEqual(moves, [(t, x) for x in xs for t in ("pointermove", "touchmove")])
        self.assertEqual(xs, sorted(set(xs)))
        self.assertGreaterEqual(len(xs), 10)
        self.assertEqual(xs[-1], 390)
        self.assertNotIn("wheel", [e["type"] for e in log])
        self.assertGreater(self.run_js(self.shell, "return __inked(100, 190, 400, 300);"), 1000)

    def test_page_script_cannot_undo_the_conversion(self):
        # What the page side's world uses, replaced in the page's: none of it reaches there.
        self.run_js(self.shell, """
            window.PointerEvent = window.MouseEvent = undefined;
            EventTarget.prototype.dispatchEvent = () => true;
            EventTarget.prototype.addEventListener = () => {};
            Event.prototype.preventDefault = () => {};
            window.getComputedStyle = () => ({touchAction: "auto"});
            document.elementFromPoint = () => null;
            Map.prototype.get = Map.prototype.set = () => undefined;""")
        self.play(drag(0, [(100 + 10 * i, 200) for i in range(12)]))
        log = self.settled_log(lambda e: e["type"] == "pointerup")
        self.assertEqual([e["x"] for e in pointer_events(log, "touch")
                          if e["type"] == "pointermove"][-1], 210)
        self.assertNotIn("wheel", [e["type"] for e in log])

    def test_inner_frame_gets_touch_pointers_too(self):
        self.play(drag(0, [(50 + 10 * i, 600) for i in range(10)]))
        log = self.settled_log(lambda e: e["type"] == "pointerup", frame="inner")
        pointers = pointer_events(log)
        self.assertEqual({(e["kind"], e["target"]) for e in pointers if e["type"] == "pointermove"},
                         {("touch", "inner")})
        xs = [e["x"] for e in pointers if e["type"] == "pointermove"]
        self.assertEqual(xs, sorted(set(xs)))
        self.assertEqual(xs[-1], 140)

    def test_two_fingers_are_two_pointers_and_a_pinch_does_not_zoom(self):
        # On the board, and on the plain area, where the engine keeps its own gestures.
        for area, x in (("board", 300), ("plain", 850)):
            with self.subTest(area=area):
                lines = ["touch begin 1 %d 200" % (x - 20), "touch begin 2 %d 200" % (x + 20)]
                for step in range(1, 21):
                    lines += ["wait 8", "touch update 1 %d 200" % (x - 20 - 4 * step),
                              "touch update 2 %d 200" % (x + 20 + 4 * step)]
                lines += ["wait 100", "touch end 1 %d 200" % (x - 100),
                          "touch end 2 %d 200" % (x + 100)]
                self.play(lines)
                log = self.settled_log(lambda e: e["type"] == "touchend" and e["touches"] == 0)
                two = [e for e in log if e["type"] == "touchmove" and e["touches"] == 2]
                self.assertGreaterEqual(len(two), 5)
                downs = [e for e in log if e["type"] == "pointerdown"]
                self.assertEqual(len({e["id"] for e in downs}), 2)
                self.assertEqual([e["primary"] for e in downs], [True, False])
                if area == "board":
                    for finger in downs:
                        self.assertGreaterEqual(len([e for e in log if e["type"] == "pointermove"
                                                     and e["id"] == finger["id"]]), 5)
                self.assertEqual(self.run_js(self.shell, "return visualViewport.scale;"), 1)

    def test_plain_area_drag_scrolls_and_cancels_its_pointer(self):
        self.play(drag(0, [(850, 350 - 10 * i) for i in range(25)]))
        log = self.settled_log(lambda e: e["type"] == "touchend")
        self.assertIn("wheel", [e["type"] for e in log])
        self.assertEqual([e["type"] for e in pointer_events(log) if e["target"] == "text"],
                         ["pointerover", "pointerenter", "pointerdown", "pointercancel",
                          "pointerout", "pointerleave"])
        wait_until(lambda: self.run_js(
            self.shell, "return document.getElementById('plain').scrollTop;") > 50, 10,
            what="the plain area scrolled")

    def test_long_press_on_the_board_gives_contextmenu_and_no_menu(self):
        watcher = MapWatcher(self.display.name)
        try:
            self.play(["touch begin 0 200 200", "wait 1200", "touch end 0 200 200"])
            log = self.settled_log(lambda e: e["type"] == "touchend")
        finally:
            mapped = watcher.stop()
        self.assertEqual([e["target"] for e in log if e["type"] == "contextmenu"], ["board"])
        # A tap's mouse events do not follow a long press.
        self.assertNotIn("click", [e["type"] for e in log])
        self.assertEqual(mapped, [])

    def test_tap_on_the_board_gives_the_mouse_events_once(self):
        self.play(["touch begin 0 200 200", "wait 50", "touch end 0 200 200"])
        log = self.settled_log(lambda e: e["type"] == "click")
        self.assertEqual([e["type"] for e in log if e["type"] in ("mousedown", "mouseup", "click")],
                         ["mousedown", "mouseup", "click"])
        self.assertEqual(len([e for e in log if e["type"] == "pointerdown"]), 1)

    def test_tap_whose_pointerdown_is_cancelled_gives_no_mouse_events(self):
        self.run_js(self.shell, "board.addEventListener('pointerdown', (e) => e.preventDefault());")
        self.play(["touch begin 0 200 200", "wait 50", "touch end 0 200 200",
                   "wait 300"])
        log = self.settled_log(lambda e: e["type"] == "touchend")
        self.assertEqual([e["type"] for e in log if e["type"] in ("mousedown", "click")], [])

    def test_capture_released_moves_follow_the_finger(self):
        self.run_js(self.shell, """
            board.addEventListener('pointerdown', (e) => {
              board.releasePointerCapture(e.pointerId);
            });""")
        # From the board onto the body below it.
        self.play(drag(0, [(100, 450 + 8 * i) for i in range(8)]))
        log = self.settled_log(lambda e: e["type"] == "pointerup")
        # Released in pointerdown: the implicit capture never happens.
        self.assertNotIn("gotpointercapture", [e["type"] for e in log])
        seen = [(e["type"], e["target"]) for e in log
                if e["type"] in ("pointermove", "pointerup", "pointerover", "pointerout")]
        left = seen.index(("pointerout", "board"))
        self.assertEqual(seen[left + 1], ("pointerover", "HTML"))
        self.assertEqual(seen[-3:], [("pointermove", "HTML"), ("pointerup", "HTML"),
                                     ("pointerout", "HTML")])


class TouchSaveTest(TouchPenCase):
    def prepare_home(self):
        home = self.new_home()
        self.downloads = os.path.join(home.home, "Downloads")
        os.makedirs(self.downloads)
        with open(os.path.join(home.config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        return home

    def test_a_tap_on_the_save_button_is_the_users_input(self):
        # The tap's click is the page side's, not the engine's; the touch is the user's.
        self.play(["touch begin 0 690 450", "wait 50", "touch end 0 690 450"])
        wait_until(lambda: os.listdir(self.downloads) == ["board.png"], 20,
                   what="the board saved; files %r" % os.listdir(self.downloads))


class PenTest(TouchPenCase):
    def test_pen_stroke_has_rising_pressure_and_tilt(self):
        lines = ["pen motion 100 100 0 0 0", "pen press 100 100 0.02 0.5 -0.5"]
        for step in range(1, 21):
            lines += ["wait 8", "pen motion %d 100 %.2f 0.5 -0.5" % (100 + 10 * step, step / 20)]
        lines += ["pen release 300 100 1 0.5 -0.5"]
        self.play(lines)
        log = self.settled_log(lambda e: e["type"] == "pointerup")
        pointers = pointer_events(log, "pen")
        down = [e for e in pointers if e["type"] == "pointerdown"]
        moves = [e for e in pointers if e["type"] == "pointermove" and e["buttons"]]
        self.assertEqual(len(down), 1)
        self.assertLess(down[0]["pressure"], 0.05)
        pressures = [e["pressure"] for e in moves]
        self.assertEqual(pressures, sorted(pressures))
        self.assertGreater(pressures[-1], 0.95)
        # The engine coalesces moves it cannot send at once; each one sent is the pen's.
        self.assertGreaterEqual(len(moves), 10)
        self.assertEqual({(e["tiltX"], e["tiltY"]) for e in moves}, {(45, -45)})
        self.assertEqual([e["buttons"] for e in pointers if e["type"] == "pointerup"], [0])
        # No pointer event of this input stays a mouse.
        self.assertEqual([e["type"] for e in pointer_events(log, "mouse")
                          if e["type"] in ("pointerdown", "pointermove", "pointerup")], [])
        self.assertGreater(self.run_js(self.shell, "return __inked(100, 90, 300, 110);"), 500)

    def test_eraser_sets_its_button(self):
        self.play(["eraser press 100 300 0.5", "wait 8", "eraser motion 120 300 0.6",
                   "wait 8", "eraser release 120 300 0.6"])
        log = self.settled_log(lambda e: e["type"] == "pointerup")
        self.assertEqual([(e["type"], e["buttons"]) for e in pointer_events(log, "pen")
                          if e["target"] == "board"],
                         [("pointerover", 32), ("pointerdown", 32), ("pointermove", 32),
                          ("pointerup", 0)])


class TouchSupportTest(TouchPenCase):
    touch_env = {"PLATFORM_TEST_TOUCHSCREEN": "1"}
    PROBE = """return [navigator.maxTouchPoints, 'ontouchstart' in window,
                       'ontouchstart' in document.documentElement];"""

    def test_touchscreen_is_said_from_the_start_in_every_frame(self):
        inner = self.PROBE.replace("navigator", "frames[0].navigator").replace(
            "in window", "in frames[0]").replace("document.", "frames[0].document.")
        for source in (self.PROBE, inner):
            self.assertEqual(self.run_js(self.shell, source), [10, True, True])
        # The handler attribute works as the engine's would.
        self.run_js(self.shell, "window.__seen = 0; ontouchstart = () => { __seen++; };")
        self.play(["touch begin 0 200 200", "touch end 0 200 200"])
        wait_until(lambda: self.run_js(self.shell, "return __seen;") == 1, 10,
                   what="ontouchstart called")


class NoTouchscreenTest(TouchPenCase):
    touch_env = {"PLATFORM_TEST_TOUCHSCREEN": "0"}

    def test_no_touchscreen_said(self):
        self.assertEqual(self.run_js(self.shell, TouchSupportTest.PROBE), [0, False, False])


class EngineMakesTouchPointersTest(TouchPenCase):
    touch_env = {"PLATFORM_TEST_TOUCHSCREEN": "1", "PLATFORM_TEST_ENGINE_TOUCH_POINTERS": "1"}

    def test_nothing_is_converted(self):
        self.play(drag(0, [(100 + 10 * i, 200) for i in range(10)]))
        log = self.settled_log(lambda e: e["type"] == "touchend")
        self.assertEqual([e["x"] for e in log if e["type"] == "touchmove"][-1], 190)
        self.assertEqual([e for e in pointer_events(log) if not e["trusted"]], [])


if __name__ == "__main__":
    unittest.main()
