"""The Debian package as a user gets it: built in a fresh tree without tests, unpacked into a
temporary root, checked by Debian's own tools, and the unpacked program started on a private X
display and under a headless Wayland compositor.

Three packages are built: one of the default version, one for another version, configured with
nothing but ORVEL_VERSION (and its date), and every place that names the version must agree in
both; and the default one again, later, in a directory of another name and length and with
another umask, which must give the same bytes, as Debian's reproducible-builds checks want. The shipped program has no test switches, so its panel address cannot be reached here and
its page fails to load; its window, class, app id and title are there all the same. What the
program answers to a page is asked of the test build made in the same tree from the same
sources."""

import configparser
import datetime
import gzip
import json
import glob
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

from harness import (Display, E2ECase, Home, Program, html, languages, wait_until,  # noqa: E402
                     windows_of)
from shell import PANEL_URL  # noqa: E402
from weston import Weston  # noqa: E402

APP_ID = "io.orvel.desktop.whiteboard"
DEFAULT = ("1.0.0", "2026-12-31")
OTHER = ("1.2.3", "2027-02-14")
TITLE = "تختهٔ سفید"
SUMMARY = "Orvel desktop standalone — whiteboard"
# hicolor folder -> the size of the image in it; "scalable" holds the drawing itself.
ICON_SIZES = {"16x16": 16, "24x24": 24, "32x32": 32, "48x48": 48, "64x64": 64, "128x128": 128,
              "256x256": 256, "512x512": 512}
# Strings only the test build's platform layer holds; none may be in the shipped program.
TEST_SWITCHES = (b"PLATFORM_TEST_PROXY", b"PLATFORM_TEST_TLS_CERT", b"PLATFORM_TEST_INIT_SCRIPT",
                 b"PLATFORM_TEST_SYSCONFDIR", b"PLATFORM_TEST_INPUT", b"PLATFORM_TEST_TOUCHSCREEN",
                 b"PLATFORM_TEST_ENGINE_TOUCH_POINTERS")


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def build_env():
    # Nothing set by hand: the package must get its dates from the sources alone.
    return {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}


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


class Package:
    """One configure, build and cpack in a tree of its own, unpacked with dpkg -x."""

    def __init__(self, work, name, version, date, defaults, umask=0o022):
        self.version, self.date = version, date
        self.tree = os.path.join(work, name)
        configure = ["cmake", "-S", SOURCE_DIR, "-B", self.tree, "-DORVEL_BUILD_TESTS=OFF",
                     "-DCMAKE_BUILD_TYPE=RelWithDebInfo"]
        if not defaults:
            configure += ["-DORVEL_VERSION=" + version, "-DORVEL_RELEASE_DATE=" + date]
        jobs = str(os.cpu_count() or 2)
        env = build_env()
        previous = os.umask(umask)
        try:
            self.build(configure, jobs, env)
        finally:
            os.umask(previous)
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        self.deb = os.path.join(self.tree, "orvel-whiteboard_%s_%s.deb" % (version, arch))
        self.ddeb = os.path.join(self.tree,
                                 "orvel-whiteboard-dbgsym_%s_%s.ddeb" % (version, arch))
        for made in (self.deb, self.ddeb):
            if not os.path.exists(made):
                raise AssertionError("cpack made no %s; the tree holds %s"
                                     % (os.path.basename(made), sorted(os.listdir(self.tree))))
        self.root = os.path.join(work, name + "-root")
        self.debug_root = os.path.join(work, name + "-dbgsym")
        for deb, root in ((self.deb, self.root), (self.ddeb, self.debug_root)):
            result = run(["dpkg", "-x", deb, root])
            if result.returncode != 0:
                raise AssertionError("dpkg -x %s failed: %s" % (deb, result.stderr))

    def build(self, configure, jobs, env):
        # Niced, so that tests running beside it keep their pace.
        for step in (configure, ["nice", "-n", "10", "cmake", "--build", self.tree, "-j", jobs]):
            result = run(step, env=env)
            if result.returncode != 0:
                raise AssertionError("%s failed:\n%s%s" % (" ".join(step), result.stdout[-4000:],
                                                           result.stderr[-4000:]))
        result = run(["cpack"], cwd=self.tree, env=env)
        if result.returncode != 0:
            raise AssertionError("cpack failed:\n%s%s" % (result.stdout, result.stderr))

    def path(self, *parts):
        return os.path.join(self.root, "usr", *parts)

    def field(self, name, deb=None):
        return run(["dpkg-deb", "-f", deb or self.deb, name]).stdout.strip()

    @property
    def program(self):
        return self.path("bin", "orvel-whiteboard")

    @property
    def testing_program(self):
        return os.path.join(self.tree, "orvel-whiteboard-testing")


PACKAGES = {}


def setUpModule():
    work = tempfile.mkdtemp(prefix="orvel-package-")
    unittest.addModuleCleanup(shutil.rmtree, work, True)
    PACKAGES["default"] = Package(work, "default", *DEFAULT, defaults=True)
    PACKAGES["other"] = Package(work, "other", *OTHER, defaults=False)
    PACKAGES["again"] = Package(work, "default-built-again-elsewhere", *DEFAULT, defaults=True,
                                umask=0o002)


class DebianPackageTest(unittest.TestCase):
    """The default package: its contents, Debian's checks and the unpacked program's window."""

    @classmethod
    def setUpClass(cls):
        cls.pkg = PACKAGES["default"]

    def test_control_fields(self):
        pkg = self.pkg
        self.assertEqual(pkg.field("Package"), "orvel-whiteboard")
        self.assertEqual(pkg.field("Description").splitlines()[0], SUMMARY)
        self.assertIn("Orvel", pkg.field("Maintainer"))
        depends = {re.match(r"\s*([^\s(]+)", d).group(1) for d in pkg.field("Depends").split(",")}
        # What the program links, as dpkg-shlibdeps found it; nettle comes in with hogweed.
        for wanted in ("libwebkit2gtk-4.1-0", "libjavascriptcoregtk-4.1-0", "libgtk-3-0",
                       "libbrotli1", "libhogweed6", "libc6"):
            self.assertIn(wanted, depends)
        self.assertTrue(any(re.fullmatch(r"libicu\d+", d) for d in depends), depends)
        recommends = [r.strip() for r in pkg.field("Recommends").split(",")]
        # The speech service speaks only through an output module; this one speaks Persian.
        for wanted in ("speech-dispatcher", "speech-dispatcher-espeak-ng"):
            self.assertIn(wanted, recommends)
        # The spell checker's Persian and English dictionaries.
        for wanted in ("myspell-fa", "hunspell-en-us"):
            self.assertIn(wanted, recommends)

    def test_the_installed_program_speaks_persian_from_its_installed_catalog(self):
        catalog = self.pkg.path("share", "locale", "fa", "LC_MESSAGES", "orvel-whiteboard.mo")
        self.assertTrue(os.path.isfile(catalog), catalog)
        # Unpacked anywhere, the program finds the catalog beside it, as it would in /usr.
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
               **{k: v for k, v in languages.persian().items() if v is not None}}
        shown = run([self.pkg.program, "--help"], env=env)
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertTrue(shown.stdout.startswith("طرز استفاده: "), shown.stdout)

    def test_same_sources_give_the_same_bytes(self):
        again = PACKAGES["again"]
        for made, remade in ((self.pkg.deb, again.deb), (self.pkg.ddeb, again.ddeb)):
            with self.subTest(os.path.basename(made)):
                digests = [run(["sha256sum", path]).stdout.split()[0] for path in (made, remade)]
                self.assertEqual(digests[0], digests[1], "%s and %s differ" % (made, remade))
        # Every date in them is the release's (its changelog's), not the build's.
        day = datetime.date.fromisoformat(self.pkg.date)
        for deb in (self.pkg.deb, self.pkg.ddeb):
            with self.subTest(os.path.basename(deb)):
                utc = dict(os.environ, TZ="UTC")
                files = run(["dpkg-deb", "-c", deb], env=utc).stdout.splitlines()
                self.assertTrue(files)
                self.assertEqual([f for f in files if " %s 00:00 " % day.isoformat() not in f], [])
                members = run(["ar", "tv", deb], env=utc).stdout.splitlines()
                self.assertEqual(len(members), 3, members)
                self.assertEqual([m for m in members
                                  if not m.startswith("rw-r--r-- 0/0")
                                  or day.strftime("%b %e 00:00 %Y") not in m], [])

    def test_lintian_pedantic_reports_no_warning_and_no_hardening_tag(self):
        for deb in (self.pkg.deb, self.pkg.ddeb):
            with self.subTest(os.path.basename(deb)):
                result = run(["lintian", "--pedantic", "--display-info", "--tag-display-limit",
                              "0", deb])
                tags = [line for line in result.stdout.splitlines()
                        if re.match(r"[A-Z]: ", line)]
                self.assertEqual([t for t in tags if t[0] in "EW"], [], result.stdout)
                self.assertEqual([t for t in tags if "hardening" in t], [], result.stdout)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_shipped_program_is_hardened(self):
        # Debian 12's own start files (crt1.o, crti.o) carry no IBT/SHSTK note, so the linker can
        # give no program built here the whole-file note that hardening-check's control-flow
        # check looks for; that our code is built with -fcf-protection shows in its landing pads.
        result = run(["hardening-check", "--nocfprotection", self.pkg.program])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        for line in ("Position Independent Executable: yes", "Stack protected: yes",
                     "Fortify Source functions: yes", "Read-only relocations: yes",
                     "Immediate binding: yes"):
            self.assertIn(line, result.stdout)
        disassembly = run(["objdump", "-d", "--no-show-raw-insn", self.pkg.program]).stdout
        self.assertGreater(disassembly.count("endbr64"), 1000)

    def test_page_side_module_ships_where_the_program_looks_and_is_hardened(self):
        # The program looks for it relative to its own file (platform/channel/page_extension.cpp).
        module = os.path.join(os.path.dirname(self.pkg.program), "..", "lib", "orvel-whiteboard",
                              "web-extensions", "liborvel-page.so")
        self.assertTrue(os.path.isfile(module), sorted(os.listdir(self.pkg.path("lib"))))
        # Built with the program's flags, _FORTIFY_SOURCE among them; but none of its libc calls
        # has a size the compiler knows, so there is nothing to fortify and the check would say
        # "only unprotected functions found".
        result = run(["hardening-check", "--nocfprotection", "--nopie", "--nofortify", module])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        for line in ("Stack protected: yes", "Read-only relocations: yes",
                     "Immediate binding: yes"):
            self.assertIn(line, result.stdout)
        # The engine calls one entry by name; nothing else of the module is exported.
        symbols = run(["nm", "-D", "--defined-only", module]).stdout.split()
        self.assertIn("webkit_web_extension_initialize_with_user_data", symbols)

    def test_debug_symbols_are_found_by_the_build_id(self):
        pkg = self.pkg
        notes = run(["readelf", "-n", pkg.program]).stdout
        build_id = re.search(r"Build ID: ([0-9a-f]+)", notes).group(1)
        # The page side's module has symbols of its own in the same package.
        self.assertIn(build_id, pkg.field("Build-Ids", pkg.ddeb).split())
        self.assertEqual(pkg.field("Package", pkg.ddeb), "orvel-whiteboard-dbgsym")
        self.assertEqual(pkg.field("Depends", pkg.ddeb), "orvel-whiteboard (= %s)" % pkg.version)
        debug_file = os.path.join(pkg.debug_root, "usr", "lib", "debug", ".build-id",
                                  build_id[:2], build_id[2:] + ".debug")
        self.assertTrue(os.path.isfile(debug_file), sorted(os.listdir(pkg.debug_root)))
        # The shipped program is stripped; the debug file has what it lost and the same id.
        self.assertNotIn(".debug_info", run(["readelf", "-S", pkg.program]).stdout)
        self.assertIn(".debug_info", run(["readelf", "-S", debug_file]).stdout)
        self.assertIn(build_id, run(["readelf", "-n", debug_file]).stdout)
        # A debugger pointed at the unpacked symbols finds source lines of the shipped program.
        result = run(["gdb", "-nx", "-batch", "-iex",
                      "set debug-file-directory " + os.path.join(pkg.debug_root, "usr", "lib",
                                                                 "debug"),
                      "-ex", "info line manifest::build_identity", pkg.program])
        self.assertRegex(result.stdout, r'Line \d+ of ".*src/manifest/identity\.cpp"',
                         result.stdout + result.stderr)
        # md5sums names the file as installed, so dpkg --verify and debsums can check it.
        control = os.path.join(pkg.tree, "dbgsym-control")
        self.assertEqual(run(["dpkg-deb", "-e", pkg.ddeb, control]).returncode, 0)
        with open(os.path.join(control, "md5sums"), encoding="utf-8") as f:
            listed = f.read()
        digest = run(["md5sum", os.path.relpath(debug_file, pkg.debug_root)],
                     cwd=pkg.debug_root).stdout
        self.assertIn(digest, listed)

    def test_desktop_entry_and_metainfo_validate(self):
        entry = self.pkg.path("share", "applications", APP_ID + ".desktop")
        metainfo = self.pkg.path("share", "metainfo", APP_ID + ".metainfo.xml")
        result = run(["desktop-file-validate", entry])
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stderr)
        for args in (["validate", metainfo], ["validate-tree", self.pkg.root]):
            # --pedantic shows the hints too; none may be left.
            result = run(["appstreamcli", *args, "--pedantic", "--no-net"])
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertNotRegex(result.stdout, r"(?m)^[EWIP]: ", result.stdout)

        component = ET.parse(metainfo).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.findtext("launchable"), APP_ID + ".desktop")
        self.assertEqual(component.findtext("provides/binary"), "orvel-whiteboard")
        self.assertIsNotNone(component.find("releases/release/description/p"))
        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        for element in ("summary", "description/p"):
            self.assertTrue(any(e.get(lang) == "fa" for e in component.findall(element)), element)
        rating = {a.get("id"): a.text for a in component.iter("content_attribute")}
        self.assertIn(rating.get("social-chat"), ("mild", "moderate", "intense"), rating)
        # The screenshot kept in the tree is the one the metainfo describes.
        image = component.find("screenshots/screenshot/image")
        self.assertTrue(image.text.startswith("https://"), image.text)
        self.assertEqual((int(image.get("width")), int(image.get("height"))),
                         png_size(os.path.join(SOURCE_DIR, "packaging", "screenshot.png")))

        fields = desktop_entry(entry)
        self.assertNotEqual(fields["Comment"], SUMMARY)
        for key in ("Comment[fa]", "Keywords", "Keywords[fa]"):
            self.assertTrue(fields.get(key), key)

    def test_icon_theme_finds_the_icon_at_every_size(self):
        icon_name = desktop_entry(self.pkg.path("share", "applications",
                                                APP_ID + ".desktop"))["Icon"]
        self.assertEqual(icon_name, APP_ID)
        hicolor = self.pkg.path("share", "icons", "hicolor")
        self.assertEqual(sorted(os.listdir(hicolor)), sorted([*ICON_SIZES, "scalable"]))
        for folder, size in ICON_SIZES.items():
            icon = os.path.join(hicolor, folder, "apps", icon_name + ".png")
            self.assertEqual(png_size(icon), (size, size), icon)
        with open(os.path.join(SOURCE_DIR, "icons", "icon.svg"), "rb") as f:
            drawing = f.read()
        with open(os.path.join(hicolor, "scalable", "apps", icon_name + ".svg"), "rb") as f:
            self.assertEqual(f.read(), drawing)

        # GTK's own lookup, with the unpacked tree first and the system's hicolor index after it.
        lookup = r"""
import json, sys
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
theme = Gtk.IconTheme.new()
theme.set_search_path([sys.argv[1], "/usr/share/icons"])
found = {}
for size in (16, 48, 64):
    info = theme.lookup_icon(sys.argv[2], size, 0)
    found[str(size)] = info.get_filename() if info else None
# No image is drawn at 96 px: the theme has to take the scalable drawing.
info = theme.lookup_icon(sys.argv[2], 96, 0)
found["scalable"] = info.get_filename() if info else None
print(json.dumps(found))
"""
        result = run(["/usr/bin/python3", "-c", lookup, self.pkg.path("share", "icons"),
                      icon_name])
        self.assertEqual(result.returncode, 0, result.stderr)
        found = json.loads(result.stdout)
        self.assertEqual(found, {
            "16": os.path.join(hicolor, "16x16", "apps", icon_name + ".png"),
            "48": os.path.join(hicolor, "48x48", "apps", icon_name + ".png"),
            "64": os.path.join(hicolor, "64x64", "apps", icon_name + ".png"),
            "scalable": os.path.join(hicolor, "scalable", "apps", icon_name + ".svg")})

    def test_copyright_covers_what_is_compiled_in_and_nothing_else(self):
        with open(self.pkg.path("share", "doc", "orvel-whiteboard", "copyright"),
                  encoding="utf-8") as f:
            text = f.read()
        self.assertTrue(text.startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                                        "copyright-format/1.0/\n"), text[:200])
        self.assertIn("nlohmann-json", text)
        # Every licence named by a Files paragraph has its text in a paragraph of its own.
        paragraphs = text.split("\n\n")
        named = {re.search(r"(?m)^License: (\S+)$", p).group(1) for p in paragraphs
                 if p.startswith("Files:")}
        given = {re.match(r"License: (\S+)\n ", p).group(1) for p in paragraphs
                 if p.startswith("License:")}
        self.assertEqual(named, given)
        self.assertIn("Permission is hereby granted, free of charge", text)
        # Nothing of the test tree is shipped, so nothing of it is listed.
        self.assertNotIn("tests/", text)

    def test_shipped_program_has_no_test_switches(self):
        with open(self.pkg.program, "rb") as f:
            program = f.read()
        for switch in TEST_SWITCHES:
            self.assertNotIn(switch, program)

    def launcher_command(self):
        entry = desktop_entry(self.pkg.path("share", "applications", APP_ID + ".desktop"))
        executable = shutil.which(entry["Exec"].split()[0], path=self.pkg.path("bin"))
        self.assertEqual(executable, self.pkg.program)
        return entry, executable

    def test_x11_window_class_is_the_entry_startup_class(self):
        entry, executable = self.launcher_command()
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
        # Instance and class both: the desktop matches StartupWMClass against either.
        self.assertEqual(shown.wm_class(), (entry["StartupWMClass"], entry["StartupWMClass"]))
        self.assertEqual(entry["StartupWMClass"], APP_ID)
        self.assertEqual(shown.name(), TITLE)
        shown.wait_until(lambda w: w.maximized(), 10, what="the window to be maximized")

    def test_wayland_window_names_its_launcher(self):
        _, executable = self.launcher_command()
        home = Home()
        self.addCleanup(home.remove)
        weston = Weston(home.runtime).start()
        self.addCleanup(weston.stop)
        # No DISPLAY at all: the window can only go to the compositor. WAYLAND_DEBUG makes the
        # client library print every request the program sends.
        program = Program(executable, home=home, display=None,
                          env={"WAYLAND_DISPLAY": weston.socket, "GDK_BACKEND": "wayland",
                               "WAYLAND_DEBUG": "client"})
        self.addCleanup(program.kill)
        request = re.compile(r"-> xdg_toplevel@\d+\.(set_app_id|set_title|set_maximized)"
                             r"\((.*)\)$", re.M)

        def requests():
            if program.returncode is not None:
                self.fail("the program ended with %s; stderr:\n%s\nweston:\n%s"
                          % (program.returncode, program.stderr[-4000:], weston.log()))
            seen = {}
            for name, args in request.findall(program.stderr):
                seen.setdefault(name, args)
            return seen if len(seen) == 3 else None
        seen = wait_until(requests, 30, what="the window's app id, title and maximized state")
        self.assertEqual(seen, {"set_app_id": '"%s"' % APP_ID, "set_title": '"%s"' % TITLE,
                                "set_maximized": ""})


class VersionTest(E2ECase):
    """Every place that names the version agrees, in the default package and in one built for
    another version."""

    def answered_version(self, pkg):
        self.servers.page(PANEL_URL, html("<!doctype html><title>version</title>"))
        program = self.launch(pkg.testing_program)
        return self.run_js(program, "return await window.__ORVEL_IPC__.invoke('core:app.version');",
                           timeout=30)

    def test_every_place_names_the_built_version(self):
        for name, (version, date) in (("default", DEFAULT), ("other", OTHER)):
            with self.subTest(name):
                pkg = PACKAGES[name]
                self.assertEqual(pkg.field("Version"), version)
                self.assertEqual(pkg.field("Version", pkg.ddeb), version)
                metainfo = ET.parse(pkg.path("share", "metainfo", APP_ID + ".metainfo.xml"))
                self.assertEqual([(r.get("version"), r.get("date"))
                                  for r in metainfo.getroot().iter("release")], [(version, date)])
                with gzip.open(pkg.path("share", "man", "man1", "orvel-whiteboard.1.gz"),
                               "rt", encoding="utf-8") as f:
                    th = next(line for line in f if line.startswith(".TH "))
                quoted = th.split('"')
                self.assertEqual((quoted[1], quoted[3]), (date, "orvel-whiteboard " + version))
                with gzip.open(pkg.path("share", "doc", "orvel-whiteboard", "changelog.gz"),
                               "rt", encoding="utf-8") as f:
                    self.assertTrue(f.readline().startswith("orvel-whiteboard (%s) " % version))
                self.assertEqual(self.answered_version(pkg), version)
                # Answered with no display at all.
                result = run([pkg.program, "--version"], env={"PATH": os.environ["PATH"]})
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (0, "orvel-whiteboard %s\n" % version, ""))

    def test_cpack_refuses_a_version_the_program_does_not_answer(self):
        pkg = PACKAGES["default"]
        result = run(["cpack", "-R", OTHER[0]], cwd=pkg.tree)
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertIn("configure with -DORVEL_VERSION=%s" % OTHER[0],
                      " ".join((result.stdout + result.stderr).split()))
        self.assertFalse([f for f in os.listdir(pkg.tree) if OTHER[0] in f])


if __name__ == "__main__":
    unittest.main()
