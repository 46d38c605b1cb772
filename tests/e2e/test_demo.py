"""The demo panel (demo/, run by tools/demo) driven in the shell's test build: its buttons reach
a stand-in spd-say first on PATH, and an installer it is handed goes through the shell's update
commands in chunks, with the progress bar following the shell's events, up to the hand-off."""

import collections
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from harness import BUILD_DIR, E2ECase, source_path, wait_until
from harness.png import read_rgba

sys.path.insert(0, source_path("demo"))
import server  # noqa: E402

TEXT_FA = "سلام! این تختهٔ سفید با صدای خود رایانه سخن می‌گوید."
TEXT_EN = "Hello! This whiteboard speaks with your computer's own voice."
INSTALLER = "orvel-whiteboard_1.0.1_amd64.deb"
# The demo panel's page colour (#fbfbf7) and its boards' white, opaque.
PAGE_COLOUR = b"\xfb\xfb\xf7\xff"
BOARD_COLOUR = b"\xff\xff\xff\xff"
# More than two of the page's 1 MiB chunks, the last one short.
INSTALLER_SIZE = 2 * 1024 * 1024 + 12345

# Waits in the page for a condition, failing the script with what it was waiting for.
UNTIL_JS = """
const $ = (id) => document.getElementById(id);
async function until(what, condition, ms = 15000) {
  const end = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > end) throw new Error("timed out waiting for " + what);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
"""


class DemoCase(E2ECase):
    def start(self, upload_file=None, stand_ins=("spd-say",)):
        self.standins = self.stand_ins()
        for name in stand_ins:
            self.standins.add(name)
        server.serve(self.servers, upload_file=upload_file)
        self.home = self.new_home()
        self.program = self.launch(home=self.home, path_prepend=[self.standins.dir])
        self.window = self.window_of(self.program)

    def page(self, source, timeout=20):
        return self.run_js(self.program, UNTIL_JS + source, timeout)

    def click(self, element_id):
        """A real pointer click in the middle of the element, through the X server."""
        box = self.page("""
            await until("the page", () => document.readyState === "complete");
            const r = $(%r).getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2, devicePixelRatio];""" % element_id)
        info = self.window.info()
        x = int(info["Absolute upper-left X"]) + round(box[0] * box[2])
        y = int(info["Absolute upper-left Y"]) + round(box[1] * box[2])
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"],
                       env=self.display.env(), check=True)


class DemoSpeechTest(DemoCase):
    def test_speak_buttons_reach_spd_say(self):
        self.start()
        state = self.page("""
            await until("the page", () => document.readyState === "complete");
            const status = $("tts-status");
            await until("the ping's answer", () => status.dataset.state !== "checking");
            return status.dataset.state;""")
        self.assertEqual(state, "available")

        self.click("speak-fa")
        call = self.standins.wait_for_call(lambda c: c["argv"][-1:] == [TEXT_FA], "spd-say")
        self.assertEqual(call["argv"], ["-r", "0", "-l", "fa", "--", TEXT_FA])

        self.click("speak-en")
        call = self.standins.wait_for_call(lambda c: c["argv"][-1:] == [TEXT_EN], "spd-say")
        self.assertEqual(call["argv"], ["-r", "0", "-l", "en", "--", TEXT_EN])

        before = len(self.standins.calls("spd-say"))
        self.click("stop")
        wait_until(lambda: ["-C"] in [c["argv"] for c in self.standins.calls("spd-say")[before:]],
                   20, what="the stop button to cancel speech")


class DemoUpdateTest(DemoCase):
    def test_uploaded_file_lands_in_the_download_directory_and_is_handed_off(self):
        folder = tempfile.mkdtemp(prefix="e2e-demo-")
        self.addCleanup(lambda: (os.unlink(os.path.join(folder, INSTALLER)), os.rmdir(folder)))
        content = os.urandom(INSTALLER_SIZE)
        with open(os.path.join(folder, INSTALLER), "wb") as f:
            f.write(content)
        self.start(upload_file=os.path.join(folder, INSTALLER), stand_ins=("spd-say", "xdg-open"))

        self.page("""await until("the file to be offered", () => !$("upload").disabled);""")
        self.click("upload")
        seen = self.page("""
            const state = () => $("update-status").dataset.state;
            await until("the upload to end with a full bar", () => state() === "error" ||
                        (state() === "uploaded" && $("progress").value === 100), 30000);
            return {state: $("update-status").dataset.state, text: $("update-status").textContent,
                    progress: $("progress").value, install: !$("install").disabled};""",
                         timeout=40)
        self.assertEqual(seen, {"state": "uploaded", "progress": 100, "install": True,
                                "text": "%s: %d bytes uploaded" % (INSTALLER, INSTALLER_SIZE)})
        downloaded = os.path.join(self.home.tmp, "orvel-update", INSTALLER)
        with open(downloaded, "rb") as f:
            self.assertTrue(f.read() == content, "the downloaded file differs from the upload")

        self.click("install")
        call = self.standins.wait_for_call(name="xdg-open")
        self.assertEqual(call["argv"], [downloaded])
        self.assertEqual(self.program.wait(10), 0)


class DemoLauncherTest(unittest.TestCase):
    def test_tools_demo_shows_the_demo_panel_on_its_own_display(self):
        # As the README has it: tools/demo --xvfb --screenshot makes the metainfo's screenshot.
        folder = tempfile.mkdtemp(prefix="e2e-demo-launcher-")
        self.addCleanup(shutil.rmtree, folder, True)
        shot = os.path.join(folder, "shot.png")
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder,
               "TMPDIR": folder, "LANG": "C.UTF-8", "NO_AT_BRIDGE": "1",
               "GSETTINGS_BACKEND": "memory"}
        result = subprocess.run([source_path("tools", "demo"), "--build-dir", BUILD_DIR, "--xvfb",
                                 "--screenshot", shot], env=env, capture_output=True, text=True,
                                timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        width, height, rows = read_rgba(shot)
        # The maximized window of the 1920x1080 display, less openbox's title bar.
        self.assertEqual(width, 1920)
        self.assertGreater(height, 900)
        counts = collections.Counter(row[i:i + 4] for row in rows[::8]
                                     for i in range(0, len(row), 32))
        # The page and its boards take most of the window, as in the committed screenshot.
        samples = sum(counts.values())
        for colour in (PAGE_COLOUR, BOARD_COLOUR):
            self.assertGreater(counts[colour] / samples, 0.15, (colour, counts.most_common(5)))


if __name__ == "__main__":
    unittest.main()
