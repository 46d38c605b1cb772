"""The command line is answered before anything opens a display: --version and --help work on a
machine with none, and an unknown option is refused without starting anything."""

import os
import re
import subprocess
import unittest

from harness import E2ECase, Home, build_path


def built_version():
    with open(build_path("version", "manifest", "version.h"), encoding="utf-8") as f:
        return re.search(r'#define ORVEL_VERSION "([^"]+)"', f.read()).group(1)


class CommandLineTest(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.addCleanup(self.home.remove)

    def run_program(self, name, *args):
        # No display of any kind: a program that reached GTK would fail "cannot open display".
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **self.home.env()}
        result = subprocess.run([build_path(name), *args], env=env, capture_output=True,
                                text=True, timeout=30)
        # Nothing was made: no data, cache or lock directory of the program.
        made = [os.path.join(d, f) for d in (self.home.data, self.home.cache, self.home.config)
                for f in os.listdir(d)]
        self.assertEqual(made, [], "%s %s wrote files" % (name, args))
        return result

    def test_answers_without_a_display(self):
        usage = re.compile(r"\AUsage: orvel-whiteboard \[--help \| --version\]\n(.*\n)*"
                           r".*--version +show the version")
        cases = [
            (("--version",), "orvel-whiteboard %s\n" % built_version()),
            (("--help",), usage),
            (("-h",), usage),
            # --help wins over --version, as in most programs.
            (("--version", "--help"), usage),
        ]
        for program in ("orvel-whiteboard", "orvel-whiteboard-testing"):
            for args, expected in cases:
                with self.subTest(program=program, args=args):
                    result = self.run_program(program, *args)
                    self.assertEqual((result.returncode, result.stderr), (0, ""), result.stdout)
                    if isinstance(expected, str):
                        self.assertEqual(result.stdout, expected)
                    else:
                        self.assertRegex(result.stdout, expected)

    def test_unknown_option_is_named_and_nothing_starts(self):
        for args, named in ((("--verbose",), "--verbose"), (("--version", "x"), "x"),
                            (("--version=2",), "--version=2"), (("",), "")):
            with self.subTest(args=args):
                result = self.run_program("orvel-whiteboard", *args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr,
                                 "orvel-whiteboard: unknown option '%s' (see --help)\n" % named)

    def test_gtk_options_are_taken_and_a_bad_value_is_named(self):
        # Taken without a display: GTK's options are read, not acted on, before --version.
        result = self.run_program("orvel-whiteboard", "--version", "--g-fatal-warnings",
                                  "--class=Board")
        self.assertEqual((result.returncode, result.stderr, result.stdout),
                         (0, "", "orvel-whiteboard %s\n" % built_version()))
        # An option of GTK's that lacks its value is refused with the parser's own words.
        result = self.run_program("orvel-whiteboard", "--display")
        self.assertEqual((result.returncode, result.stdout), (2, ""))
        self.assertRegex(result.stderr, r"\Aorvel-whiteboard: .*--display.* \(see --help\)\n\Z")
        # "--" is no end of options here but a word nothing understands.
        result = self.run_program("orvel-whiteboard", "--")
        self.assertEqual((result.returncode, result.stderr),
                         (2, "orvel-whiteboard: unknown option '--' (see --help)\n"))


class DisplayOptionTest(E2ECase):
    def test_the_window_opens_on_the_display_named_by_the_option(self):
        program = self.launch(args=("--display", self.display.name), display=False)
        self.assertNotIn("DISPLAY", program.env)
        self.assertTrue(self.window_of(program))



if __name__ == "__main__":
    unittest.main()
