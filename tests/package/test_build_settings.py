"""The configure step's check that the panel address lies in the access policy's origins: the
judgement on a table of addresses, and the warning of a real configure with and without a
disagreement."""

import os
import shutil
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.environ.get("ORVEL_SOURCE_DIR") or os.path.abspath(os.path.join(HERE, "..", ".."))
PANEL = "https://panel.orvel.example"
SUBDOMAINS = "https://*.orvel.example"
WARNING = "lies in neither ORVEL_PANEL_ORIGIN"

# (panel url, panel origin, subdomain pattern, covered)
CASES = [
    ("https://panel.orvel.example/app?x=1", PANEL, SUBDOMAINS, True),
    ("https://Panel.ORVEL.example/app", PANEL + "/", SUBDOMAINS, True),
    ("https://panel.orvel.example:8443/app", PANEL + ":8443", SUBDOMAINS, True),
    ("https://panel.orvel.example:443/app", PANEL, SUBDOMAINS, True),
    ("https://panel.orvel.example/app", PANEL + ":443", SUBDOMAINS, True),
    ("https://a.b.orvel.example:8443", "https://other.example", "https://*.orvel.example:8443",
     True),
    ("https://other.example/", PANEL, SUBDOMAINS, False),
    ("https://panel.orvel.example:8443/app", PANEL, SUBDOMAINS, False),
    ("https://panel.orvel.example:8443/app", PANEL + ":9443", SUBDOMAINS, False),
    ("https://panel.orvel.example/app", PANEL + ":8443", "https://*.other.example", False),
    ("https://a.orvel.example:8443/", "https://other.example", SUBDOMAINS, False),
    ("https://orvel.example/", "https://other.example", SUBDOMAINS, False),
    ("https://evilorvel.example/", "https://other.example", SUBDOMAINS, False),
    ("http://panel.orvel.example/app", PANEL, SUBDOMAINS, False),
]


class PanelAddressTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="orvel-settings-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def test_judgement(self):
        script = os.path.join(self.work, "cases.cmake")
        with open(script, "w", encoding="utf-8") as f:
            f.write("include(%s)\n" % os.path.join(SOURCE_DIR, "cmake", "PanelAddress.cmake"))
            for i, (url, origin, subdomain, _) in enumerate(CASES):
                f.write('orvel_panel_address_covered(c "%s" "%s" "%s")\n'
                        'message("%d ${c}")\n' % (url, origin, subdomain, i))
        result = subprocess.run(["cmake", "-P", script], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        judged = dict(line.split() for line in result.stderr.splitlines())
        for i, case in enumerate(CASES):
            with self.subTest(case):
                self.assertEqual(judged[str(i)], "TRUE" if case[3] else "FALSE")

    def configure(self, url, origin):
        tree = os.path.join(self.work, "tree")
        shutil.rmtree(tree, ignore_errors=True)
        result = subprocess.run(["cmake", "-S", SOURCE_DIR, "-B", tree, "-DORVEL_BUILD_TESTS=OFF",
                                 "-DORVEL_PANEL_URL=" + url, "-DORVEL_PANEL_ORIGIN=" + origin],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        return " ".join(result.stderr.split())

    def test_configure_warns_only_when_the_settings_disagree(self):
        self.assertNotIn(WARNING, self.configure("https://panel.orvel.example:8443/app",
                                                 PANEL + ":8443"))
        self.assertIn(WARNING, self.configure("https://panel.orvel.example:8443/app",
                                              PANEL + ":9443"))


if __name__ == "__main__":
    unittest.main()
