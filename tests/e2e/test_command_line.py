"""The command line is answered before anything opens a display: --version and --help work on a
machine with none, and an unknown option is refused without starting anything."""

import os
import re
import subprocess
import unittest

from harness import Home, build_path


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


if __name__ == "__main__":
    unittest.main()
