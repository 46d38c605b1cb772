"""The Debian package as a user gets it: built in a fresh tree without tests, unpacked into a
temporary root, checked by Debian's own tools, and the unpacked program started on a private
display.

The shipped program has no test switches, so its panel address cannot be reached here and its
page fails to load; the window, its class and its title are there all the same."""

import configparser
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("ORVEL_SOURCE_DIR") or os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))

from harness import Display, Home, Program, wait_until, windows_of  # noqa: E402

APP_ID = "io.orvel.desktop.whiteboard"
VERSION = "1.0.0"
TITLE = "تختهٔ سفید"
SUMMARY = "Orvel desktop standalone — whiteboard"
# hicolor folder -> the size of the image in it.
ICON_SIZES = {"32x32": 32, "128x128": 128, "256x256": 256, "512x512": 512}
# Strings only the test build's platform layer holds; none may be in the shipped program.
TEST_SWITCHES = (b"PLATFORM_TEST_PROXY", b"PLATFORM_TEST_TLS_CERT", b"PLATFORM_TEST_INIT_SCRIPT")


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError("%s is not a PNG" % path)
    return struct.unpack(">II", head[16:24])


def desktop_entry(path):
    parser = configparser.RawConfigParser(interpolation=None)
    parser.optionxform = str  # keys are case-sensitive
    with open(path, encoding="utf-8") as f:
        parser.read_file(f)
    return parser["Desktop Entry"]


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="orvel-package-")
        cls.addClassCleanup(shutil.rmtree, cls.work, True)
        tree = os.path.join(cls.work, "build")
        jobs = str(os.cpu_count() or 2)
        for step in (["cmake", "-S", SOURCE_DIR, "-B", tree, "-DORVEL_BUILD_TESTS=OFF",
                      "-DCMAKE_BUILD_TYPE=RelWithDebInfo"],
                     # Niced, so that tests running beside it keep their pace.
                     ["nice", "-n", "10", "cmake", "--build", tree, "-j", jobs]):
            result = run(step)
            if result.returncode != 0:
                raise AssertionError("%s failed:\n%s%s" % (" ".join(step), result.stdout[-4000:],
                                                           result.stderr[-4000:]))
        result = run(["cpack"], cwd=tree)
        if result.returncode != 0:
            raise AssertionError("cpack failed:\n%s%s" % (result.stdout, result.stderr))
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        cls.deb = os.path.join(tree, "orvel-whiteboard_%s_%s.deb" % (VERSION, arch))
        if not os.path.exists(cls.deb):
            raise AssertionError("cpack made no %s; the tree holds %s"
                                 % (os.path.basename(cls.deb), sorted(os.listdir(tree))))
        cls.root = os.path.join(cls.work, "root")
        result = run(["dpkg", "-x", cls.deb, cls.root])
        if result.returncode != 0:
            raise AssertionError("dpkg -x failed: %s" % result.stderr)

    def path(self, *parts):
        return os.path.join(self.root, "usr", *parts)

    def field(self, name):
        return run(["dpkg-deb", "-f", self.deb, name]).stdout.strip()

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "orvel-whiteboard")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Description").splitlines()[0], SUMMARY)
        self.assertIn("Orvel", self.field("Maintainer"))
        depends = {re.match(r"\s*([^\s(]+)", d).group(1) for d in self.field("Depends").split(",")}
        # What the program links, as dpkg-shlibdeps found it; nettle comes in with hogweed.
        for wanted in ("libwebkit2gtk-4.1-0", "libjavascriptcoregtk-4.1-0", "libgtk-3-0",
                       "libbrotli1", "libhogweed6", "libc6"):
            self.assertIn(wanted, depends)
        self.assertTrue(any(re.fullmatch(r"libicu\d+", d) for d in depends), depends)
        recommends = [r.strip() for r in self.field("Recommends").split(",")]
        self.assertIn("speech-dispatcher", recommends)

    def test_lintian_finds_no_error(self):
        result = run(["lintian", "--fail-on", "error", "--no-tag-display-limit", self.deb])
        errors = [line for line in result.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [], result.stdout)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_desktop_entry_and_metainfo_validate(self):
        entry = self.path("share", "applications", APP_ID + ".desktop")
        metainfo = self.path("share", "metainfo", APP_ID + ".metainfo.xml")
        result = run(["desktop-file-validate", entry])
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)
        result = run(["appstreamcli", "validate", "--no-net", metainfo])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # The tree as a whole: the component, its desktop entry and its icons together.
        result = run(["appstreamcli", "validate-tree", "--no-net", self.root])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        component = ET.parse(metainfo).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.findtext("launchable"), APP_ID + ".desktop")
        self.assertEqual([r.get("version") for r in component.iter("release")], [VERSION])
        # The screenshot kept in the tree is the one the metainfo describes.
        image = component.find("screenshots/screenshot/image")
        self.assertTrue(image.text.startswith("https://"), image.text)
        self.assertEqual((int(image.get("width")), int(image.get("height"))),
                         png_size(os.path.join(SOURCE_DIR, "packaging", "screenshot.png")))

    def test_icons_sit_in_hicolor_at_their_sizes(self):
        icon_name = desktop_entry(self.path("share", "applications", APP_ID + ".desktop"))["Icon"]
        self.assertEqual(icon_name, APP_ID)
        hicolor = self.path("share", "icons", "hicolor")
        self.assertEqual(sorted(os.listdir(hicolor)), sorted(ICON_SIZES))
        for folder, size in ICON_SIZES.items():
            icon = os.path.join(hicolor, folder, "apps", icon_name + ".png")
            self.assertTrue(os.path.isfile(icon), icon)
            self.assertEqual(png_size(icon), (size, size), icon)

    def test_shipped_program_has_no_test_switches(self):
        with open(self.path("bin", "orvel-whiteboard"), "rb") as f:
            program = f.read()
        for switch in TEST_SWITCHES:
            self.assertNotIn(switch, program)

    def test_unpacked_program_shows_its_window_under_the_entry_class(self):
        entry = desktop_entry(self.path("share", "applications", APP_ID + ".desktop"))
        command = entry["Exec"].split()[0]
        executable = shutil.which(command, path=self.path("bin"))
        self.assertEqual(executable, self.path("bin", "orvel-whiteboard"))

        display = Display().start()
        self.addCleanup(display.stop)
        home = Home()
        self.addCleanup(home.remove)
        program = Program(executable, home=home, display=display)
        self.addCleanup(program.kill)

        def window():
            if program.returncode is not None:
                self.fail("the program ended with %s; stderr:\n%s"
                          % (program.returncode, program.stderr))
            return windows_of(display, program.pid)
        shown = wait_until(window, 30, what="the packaged program's window")[0]
        self.assertEqual(shown.wm_class()[1:], (entry["StartupWMClass"],))
        self.assertEqual(shown.name(), TITLE)
        shown.wait_until(lambda w: w.maximized(), 10, what="the window to be maximized")


if __name__ == "__main__":
    unittest.main()
