"""Dragging files onto the panel window with the real pointer, over XDND: files dragged from
another application (fixtures/file_drop/drag_source.c, a window whose button offers a
text/uri-list) are taken by the shell and reach the page only as a "core://drag-drop" event; the
page sees no drag events and does not navigate. A drag that starts inside the page is the
page's own business.

The drag is done by xdotool as a user would do it: press on the source, move in small steps
(each one an X motion event, which the drag source turns into XDND position messages), release
over the target. Every step that depends on the other side is waited for: the source prints
when its drag began and what the window under the pointer answered; the page reports its own
drag events."""

import itertools
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import E2ECase, PAGE_REPORT_JS, build_path, html, wait_until
from shell import PANEL_URL

SOURCE_TITLE = "e2e drag source"

# The shell's content area once un-maximized, and where its client area is put: right of the
# drag source's window (300 x 300 at the top left), with room for the frames.
PANEL_SIZE = (1280, 800)
PANEL_AT = (500, 100)
SOURCE_AT = (20, 100)

# The page's layout, in CSS pixels from the top left of the web view (scale 1 under Xvfb).
PAGE = """<!doctype html>
<style>
  body { margin: 0; font: 20px sans-serif; }
  #link { position: fixed; left: 40px; top: 60px; width: 300px; height: 80px; display: block; }
  #zone { position: fixed; left: 500px; top: 200px; width: 600px; height: 400px;
          background: #ddd; }
</style>
<a id="link" href="https://panel.orvel.example/app/board/42">board 42</a>
<div id="zone">drop here</div>
<script>%s
const seen = {dom: [], events: [], token: String(Math.random())};
window.__seen = seen;
// Every drag event that reaches the page, once per kind and target, and each drop in full.
for (const type of ["dragstart", "dragenter", "dragover", "dragleave", "drop", "dragend"]) {
  document.addEventListener(type, (e) => {
    const target = e.target.id || e.target.nodeName;
    const item = {type, target};
    if (type === "drop") {
      item.uris = e.dataTransfer.getData("text/uri-list");
      item.files = e.dataTransfer.files.length;
    }
    if (type === "drop" || !seen.dom.some((s) => s.type === type && s.target === target)) {
      seen.dom.push(item);
      report("dom", item);
    }
  }, true);
}
// The zone takes drops, as a whiteboard takes pictures: without the shell's interception a
// file dragged onto it would be dropped into the page.
const zone = document.getElementById("zone");
zone.addEventListener("dragover", (e) => e.preventDefault());
zone.addEventListener("drop", (e) => e.preventDefault());
const ipc = window.__ORVEL_IPC__;
Promise.all([
  ipc.listen("core://drag-drop", (e) => {
    seen.events.push(e);
    report("drag-drop", {event: e});
  }),
  ipc.listen("test://mark", (e) => report("mark", {events: seen.events.length})),
]).then(() => report("listening", {token: seen.token}),
        (error) => report("listening", {error: String(error)}));
</script>""" % PAGE_REPORT_JS


class FileDropCase(E2ECase):
    def setUp(self):
        super().setUp()
        self.servers.page(PANEL_URL, html(PAGE))
        self.shell = self.launch()
        listening = self.wait_for_report(lambda r: r["kind"] == "listening", timeout=30,
                                         what="the page to listen for drops")
        self.assertNotIn("error", listening)
        self.token = listening["token"]
        self.panel = self.window_of(self.shell)
        # Un-maximized and moved aside, so that a second window fits beside it.
        self.panel.wait_until(lambda w: w.maximized(), what="the panel window maximized")
        self.panel.unmaximize()
        self.panel.wait_until(lambda w: not w.maximized() and w.size() == PANEL_SIZE,
                              what="the panel window at its default size")
        self.origin = self.place(self.panel, PANEL_AT)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.display.env(), check=True,
                       capture_output=True)

    def place(self, window, at):
        """Moves window so that its client area starts at at (screen pixels); returns at."""
        def placed():
            info = window.info()
            if not info:
                return None
            where = (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]))
            if where == at:
                return where
            # Asked again until the client area is there, whatever the window manager makes of
            # the frame's position.
            frame = (where[0] - int(info["Relative upper-left X"]),
                     where[1] - int(info["Relative upper-left Y"]))
            self.xdotool("windowmove", window.id, at[0] - (where[0] - frame[0]),
                         at[1] - (where[1] - frame[1]))
            return None
        return wait_until(placed, 10, interval=0.2, what="%r at %r" % (window, at))

    def start_source(self, paths):
        source = self.launch(build_path("tests", "e2e", "e2e_drag_source"),
                             [SOURCE_TITLE, *paths], probe=False)
        wait_until(lambda: "ready" in source.stdout.split(), 20, what="the drag source's window")
        window = self.window_of(source)
        return source, window, self.place(window, SOURCE_AT)

    def on_page(self, x, y):
        return self.origin[0] + x, self.origin[1] + y

    def drag(self, start, end, begun, accepted, what):
        """A pointer drag from start to end (screen pixels): press, move a few pixels until
        begun() says the drag started, move to end in steps, nudge the pointer there until
        accepted() says the target answered, release."""
        self.xdotool("mousemove", *start)
        self.xdotool("mousedown", 1)
        try:
            # Past the drag threshold in steps of a few pixels, then back and forth by one
            # until the drag has begun (in a page, the web process decides that).
            moves = itertools.count(1)

            def moved_off():
                step = next(moves)
                self.xdotool("mousemove", start[0] + 4 * min(step, 10) + step % 2, start[1])
                return begun()
            wait_until(moved_off, 10, what="the drag to begin")
            here = (start[0] + 41, start[1])
            count = 12
            for i in range(1, count + 1):
                self.xdotool("mousemove", here[0] + (end[0] - here[0]) * i // count,
                             here[1] + (end[1] - here[1]) * i // count)

            def answered():
                # The source sends one position at a time and the next only on motion: keep
                # moving by a pixel until the answer for this place is in.
                self.xdotool("mousemove", end[0] + next(moves) % 2, end[1])
                return accepted()
            wait_until(answered, 10, interval=0.1, what=what)
        finally:
            self.xdotool("mouseup", 1)

    def panel_under_pointer(self):
        out = subprocess.run(["xdotool", "getmouselocation"], env=self.display.env(),
                             capture_output=True, text=True).stdout
        fields = dict(f.split(":", 1) for f in out.split())
        x, y = int(fields["x"]) - self.origin[0], int(fields["y"]) - self.origin[1]
        return 0 <= x < PANEL_SIZE[0] and 0 <= y < PANEL_SIZE[1]

    def dom_events(self):
        return [r for r in self.servers.reports if r.get("kind") == "dom"]

    def still_the_same_page(self):
        """The page that was loaded, still in place: same document, same address, and no other
        page started in the window meanwhile."""
        state = self.run_js(self.shell, "return {href: location.href, token: window.__seen && "
                                        "window.__seen.token};")
        self.assertEqual(state, {"href": PANEL_URL, "token": self.token})
        starts = [r["href"] for r in self.servers.reports
                  if r.get("kind") == "start" and r.get("launch") == self.shell.launch]
        self.assertEqual(starts, [PANEL_URL])


class FilesFromAnotherApplication(FileDropCase):
    def test_dropped_files_reach_listeners_as_absolute_paths_and_not_the_page(self):
        folder = tempfile.mkdtemp(prefix="e2e-drop-")
        self.addCleanup(shutil.rmtree, folder, True)
        paths = [os.path.join(folder, "plan.png"), os.path.join(folder, "نقشهٔ کلاس #2.pdf")]
        for path in paths:
            with open(path, "wb") as f:
                f.write(b"x")
        source, _, source_at = self.start_source(paths)
        lines = lambda: source.stdout.splitlines()
        self.drag((source_at[0] + 150, source_at[1] + 150), self.on_page(800, 400),
                  begun=lambda: "begin" in lines(),
                  # Over the panel window, which answered that it would take the drop.
                  accepted=lambda: self.panel_under_pointer()
                  and lines()[-1].startswith("action ") and lines()[-1] != "action none",
                  what="the panel window to answer the drag")
        # The drop event, or else what became of the drop instead: the page's own drop, or a
        # navigation (the probe starts in whatever page the window loads).
        self.wait_for_report(lambda r: r["kind"] == "drag-drop" or r.get("type") == "drop"
                             or (r["kind"] == "start" and r["href"] != PANEL_URL),
                             what="the drop to have some effect")
        self.assertEqual(self.dom_events(), [], "the page saw the drag")
        drop = self.wait_for_report(lambda r: r["kind"] == "drag-drop")
        self.assertEqual(drop["event"]["event"], "core://drag-drop")
        self.assertEqual(drop["event"]["payload"], {"paths": paths})
        wait_until(lambda: "end ok" in lines(), 10, what="the source to see its drop succeed")
        # One event for one drop, and the page saw nothing of the drag.
        self.assertEqual(self.run_js(self.shell, "return window.__seen.events.length;"), 1)
        self.assertEqual(self.run_js(self.shell, "return window.__seen.dom;"), [])
        self.still_the_same_page()


class DragWithinThePage(FileDropCase):
    def test_a_link_dragged_within_the_page_is_dropped_by_the_page(self):
        reported = lambda kind, target: any(r["type"] == kind and r["target"] == target
                                            for r in self.dom_events())
        self.drag(self.on_page(60, 100), self.on_page(800, 400),
                  begun=lambda: reported("dragstart", "link"),
                  accepted=lambda: reported("dragover", "zone"),
                  what="the page to see the drag over its drop zone")
        drop = self.wait_for_report(lambda r: r["kind"] == "dom" and r["type"] == "drop",
                                    what="the page's drop")
        self.assertEqual((drop["target"], drop["uris"], drop["files"]),
                         ("zone", "https://panel.orvel.example/app/board/42", 0))
        # A mark emitted now reaches the page after anything the shell emitted for that drop.
        self.run_js(self.shell, "await window.__ORVEL_IPC__.invoke('core:event.emit', "
                                "{event: 'test://mark', payload: null});")
        mark = self.wait_for_report(lambda r: r["kind"] == "mark", what="the mark")
        self.assertEqual(mark["events"], 0, "the shell took the page's own drag")
        self.still_the_same_page()


if __name__ == "__main__":
    unittest.main()
