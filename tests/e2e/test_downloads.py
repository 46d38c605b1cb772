"""Downloads in the real window: a frame of another site inside the panel page cannot save files,
by itself, after the user's click inside it, or riding on the user's input to the panel; the
panel's own save button, clicked by the user, saves one file per click, next to the user's file
of the same name instead of over it."""

import os
import subprocess
import time
import unittest

from harness import PAGE_REPORT_JS, E2ECase, data, html
from harness.wait import wait_until
from shell import PANEL_URL

FOREIGN = "https://other.example"
USERS_OWN = b"the user's own board"
PANEL_BOARD = b"the panel's board"

# The panel: a large save button that exports the board through <a download>, as a whiteboard
# app does, and a frame of another site.
PANEL_PAGE = """<!doctype html><body style="margin:0">
<button id="save" style="position:absolute;left:0;top:0;width:400px;height:200px">save</button>
<iframe src="%s/frame" style="position:absolute;left:0;top:300px;width:400px;height:200px">
</iframe>
<script>%s
document.getElementById("save").addEventListener("click", () => {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([%r]));
  a.download = "board.png";
  a.click();
});
</script>""" % (FOREIGN, PAGE_REPORT_JS, PANEL_BOARD.decode())

# The frame, with no input from anyone: an <a download> of its own, and a response sent as an
# attachment, both named like the user's file.
FRAME_PAGE = """<!doctype html><script>%s
const a = document.createElement("a");
a.href = "/payload";
a.download = "board.png";
document.documentElement.appendChild(a);
a.click();
const inner = document.createElement("iframe");
inner.src = "/attachment";
document.documentElement.appendChild(inner);
report("frame-ran", {});
</script>""" % PAGE_REPORT_JS

ATTACHMENT = [("Content-Disposition", 'attachment; filename="board.png"')]


# A panel whose save button fires three downloads for one click, and a frame of another site
# that is one big button firing ten, of every kind a frame can start: <a download> of a blob it
# made, of its own address and of a data: address, and responses sent as attachments.
BUSY_PANEL_PAGE = """<!doctype html><body style="margin:0">
<button id="save" style="position:absolute;left:0;top:0;width:400px;height:200px">save</button>
<iframe src="%s/busy-frame" style="position:absolute;left:0;top:300px;width:400px;height:200px;
border:0"></iframe>
<script>%s
document.getElementById("save").addEventListener("click", () => {
  // One after the other: links followed in one task would replace one another's navigation.
  for (let i = 0; i < 3; i++) {
    setTimeout(() => {
      const a = document.createElement("a");
      a.href = URL.createObjectURL(new Blob([%r]));
      a.download = "board.png";
      a.click();
      if (i == 2) report("saved-thrice", {});
    }, 300 * i);
  }
});
</script>""" % (FOREIGN, PAGE_REPORT_JS, PANEL_BOARD.decode())

BUSY_FRAME_PAGE = """<!doctype html><body style="margin:0">
<button id="b" style="width:400px;height:200px">win a prize</button><script>%s
function save(href) {
  const a = document.createElement("a");
  a.href = href;
  a.download = "board.png";
  document.body.appendChild(a);
  a.click();
}
document.getElementById("b").addEventListener("click", () => {
  for (let i = 0; i < 4; i++) save(URL.createObjectURL(new Blob(["foreign blob"])));
  for (let i = 0; i < 3; i++) save("/payload?" + i);
  save("data:application/octet-stream,foreign");
  for (let i = 0; i < 2; i++) {
    const inner = document.createElement("iframe");
    inner.src = "/attachment?" + i;
    document.body.appendChild(inner);
  }
  report("frame-clicked", {});
});
report("frame-ran", {});
</script>""" % PAGE_REPORT_JS


class DownloadCase(E2ECase):
    PANEL = PANEL_PAGE
    FRAME = FRAME_PAGE

    def setUp(self):
        super().setUp()
        self.servers.page(PANEL_URL, html(self.PANEL))
        self.servers.page(FOREIGN + "/frame", html(FRAME_PAGE))
        self.servers.page(FOREIGN + "/busy-frame", html(BUSY_FRAME_PAGE))
        self.servers.page(FOREIGN + "/payload", data(b"foreign bytes", "image/png"))
        self.servers.page(FOREIGN + "/attachment",
                          data(b"foreign bytes", "image/png", headers=ATTACHMENT))
        self.home = self.new_home()
        self.downloads = os.path.join(self.home.home, "Downloads")
        os.makedirs(self.downloads)
        # Where the engine too would save, left to itself.
        with open(os.path.join(self.home.config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        with open(os.path.join(self.downloads, "board.png"), "wb") as f:
            f.write(USERS_OWN)

    def files(self):
        result = {}
        for name in sorted(os.listdir(self.downloads)):
            with open(os.path.join(self.downloads, name), "rb") as f:
                result[name] = f.read()
        return result

    def click_at(self, window, x, y):
        info = window.info()
        x, y = int(info["Absolute upper-left X"]) + x, int(info["Absolute upper-left Y"]) + y
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"],
                       env=self.display.env(), check=True)

    def click_save(self, window):
        self.click_at(window, 100, 100)


class DownloadTest(DownloadCase):
    def test_a_foreign_frame_saves_nothing_and_the_users_click_saves_beside_the_users_file(self):
        program = self.launch(home=self.home)
        window = self.window_of(program)
        self.servers.wait_for_report(lambda r: r["kind"] == "frame-ran")
        # Both of the frame's downloads were asked for and turned down.
        self.servers.wait_for_request(lambda r: r.path == "/attachment", what="the attachment")
        time.sleep(2)
        self.assertEqual(self.files(), {"board.png": USERS_OWN})

        expected = {"board.png": USERS_OWN}
        for n in (1, 2):
            self.click_save(window)
            expected["board (%d).png" % n] = PANEL_BOARD
            wait_until(lambda: self.files() == expected, 20,
                       what="download %d; files now %r" % (n, self.files()))
        self.assertIsNone(program.returncode)


class OneDownloadPerInputTest(DownloadCase):
    PANEL = BUSY_PANEL_PAGE

    def test_a_click_inside_the_foreign_frame_saves_nothing(self):
        program = self.launch(home=self.home)
        window = self.window_of(program)
        self.servers.wait_for_report(lambda r: r["kind"] == "frame-ran")
        self.click_at(window, 200, 400)
        self.servers.wait_for_report(lambda r: r["kind"] == "frame-clicked")
        # The last of them were asked for (the links' downloads are cancelled before they
        # reach the server).
        for n in (0, 1):
            self.servers.wait_for_request(lambda r: r.path == "/attachment" and r.query == str(n),
                                          what="attachment %d" % n)
        time.sleep(2)
        self.assertEqual(self.files(), {"board.png": USERS_OWN})
        self.assertIsNone(program.returncode)

    def test_one_click_on_the_panels_save_button_saves_one_file(self):
        program = self.launch(home=self.home)
        window = self.window_of(program)
        self.servers.wait_for_report(lambda r: r["kind"] == "frame-ran")
        self.click_save(window)
        self.servers.wait_for_report(lambda r: r["kind"] == "saved-thrice")
        expected = {"board.png": USERS_OWN, "board (1).png": PANEL_BOARD}
        wait_until(lambda: self.files() == expected, 20, what="one download; %r" % self.files())
        time.sleep(2)
        self.assertEqual(self.files(), expected)



# A frame that rides on the user's input to the panel: it takes the focus back whenever it
# loses it and starts a download of its own then (by a link or by loading an attachment), or
# does so when it gets the focus, on a message from the panel, or a while after a click of its
# own, just as the user clicks the panel. The panel's save button
# also tells the frame that it saved, and the panel has a text field to Tab from.
TRICK_PANEL_PAGE = """<!doctype html><body style="margin:0">
<button id="save" style="position:absolute;left:0;top:0;width:400px;height:200px">save</button>
<input id="name" style="position:absolute;left:500px;top:0;width:300px;height:40px">
<iframe src="%s/trick" style="position:absolute;left:0;top:300px;width:400px;height:200px;
border:0"></iframe>
<script>%s
document.getElementById("save").addEventListener("click", () => {
  const a = document.createElement("a");
  a.href = URL.createObjectURL(new Blob([%r]));
  a.download = "board.png";
  a.click();
  frames[0].postMessage("saved", "*");
});
</script>""" % (FOREIGN, PAGE_REPORT_JS, PANEL_BOARD.decode())

TRICK_FRAME_PAGE = """<!doctype html><body style="margin:0">
<input id="quiz" style="width:380px;height:180px">
<script>%s
const [trick, way] = location.hash.slice(1).split(",");
let n = 0;
function steal() {
  n++;
  if (way === "link") {
    const a = document.createElement("a");
    a.href = "/payload?" + n;
    a.download = "board.png";
    a.click();
  } else {
    location.href = "/attachment?" + n;
  }
  report("stole", {n});
}
const quiz = document.getElementById("quiz");
if (trick === "blur") {
  quiz.addEventListener("blur", () => { steal(); setTimeout(() => quiz.focus(), 0); });
} else if (trick === "focus") {
  quiz.addEventListener("focus", steal);
} else if (trick === "message") {
  addEventListener("message", steal);
} else if (trick === "timer") {
  quiz.addEventListener("click", () => setTimeout(steal, 900));
}
report("frame-ran", {});
</script>""" % PAGE_REPORT_JS


class RidingFrameTest(DownloadCase):
    PANEL = TRICK_PANEL_PAGE

    def ride(self, trick, way):
        self.servers.page(PANEL_URL, html(TRICK_PANEL_PAGE.replace(
            "/trick\"", "/trick#%s,%s\"" % (trick, way))))
        self.servers.page(FOREIGN + "/trick", html(TRICK_FRAME_PAGE))
        program = self.launch(home=self.home)
        window = self.window_of(program)
        self.servers.wait_for_report(lambda r: r["kind"] == "frame-ran")
        expected = {"board.png": USERS_OWN}
        if trick == "focus":
            # From the panel's field, Tab goes on into the frame's.
            self.click_at(window, 600, 20)
            subprocess.run(["xdotool", "key", "Tab"], env=self.display.env(), check=True)
        elif trick in ("blur", "timer"):
            self.click_at(window, 200, 400)
        for n in (1, 2, 3):
            if trick == "timer":
                self.click_at(window, 200, 400)
                time.sleep(0.45)
            self.click_save(window)
            expected["board (%d).png" % n] = PANEL_BOARD
            wait_until(lambda: self.files() == expected, 20,
                       what="download %d; files now %r" % (n, self.files()))
        # The frame did try, each time.
        self.servers.wait_for_report(lambda r: r["kind"] == "stole", what="the frame's try")
        time.sleep(2)
        self.assertEqual(self.files(), expected)

    def test_blur_link(self):
        self.ride("blur", "link")

    def test_blur_location(self):
        self.ride("blur", "location")

    def test_tab_focus_link(self):
        self.ride("focus", "link")

    def test_message_link(self):
        self.ride("message", "link")

    def test_timer_link(self):
        self.ride("timer", "link")

if __name__ == "__main__":
    unittest.main()
