"""The catalogs hold every word the sources mark: a word marked and not translated would show in
English to a pupil who reads none, and a file with marked words that POTFILES leaves out would
never reach the template."""

import os
import re
import subprocess
import tempfile
import unittest

SOURCE_DIR = os.environ.get("ORVEL_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
PO = os.path.join(SOURCE_DIR, "po")
MARKED = re.compile(r"\b(?:N?C?_)\(\s*\"")


def lines(name):
    with open(os.path.join(PO, name), encoding="utf-8") as f:
        return [l.strip() for l in f if l.strip() and not l.startswith("#")]


def entries(path):
    """{msgid: (msgstr, fuzzy)} of a .po or .pot file, read by msgcat into one line each."""
    out = subprocess.run(["msgcat", "--no-wrap", "--no-location", path], capture_output=True,
                         text=True, check=True).stdout
    found = {}
    for block in out.split("\n\n"):
        fuzzy = "#, fuzzy" in block or re.search(r"^#,.*\bfuzzy\b", block, re.M) is not None
        text = "\n".join(l for l in block.splitlines() if not l.startswith("#"))
        parts = re.findall(r'^(msgctxt|msgid|msgstr) (".*")$', text, re.M)
        fields = {k: eval(v) for k, v in parts}  # C string literals as msgcat writes them
        if fields.get("msgid"):
            key = (fields.get("msgctxt"), fields["msgid"])
            found[key] = (fields.get("msgstr", ""), fuzzy)
    return found


class CatalogTest(unittest.TestCase):
    def test_potfiles_names_every_file_with_marked_words(self):
        listed = set(lines("POTFILES"))
        marked = set()
        for root, _, files in os.walk(os.path.join(SOURCE_DIR, "src")):
            for name in files:
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    if MARKED.search(f.read()):
                        marked.add(os.path.relpath(path, SOURCE_DIR))
        self.assertEqual(marked - listed, set(), "marked words in files POTFILES leaves out")
        self.assertEqual(listed - marked, set(), "POTFILES names files with no marked words")

    def test_template_and_every_catalog_hold_each_marked_word_translated(self):
        with tempfile.TemporaryDirectory() as tmp:
            fresh = os.path.join(tmp, "fresh.pot")
            subprocess.run(["xgettext", "--from-code=UTF-8", "--language=C++", "--keyword=_",
                            "--keyword=N_", "--keyword=C_:1c,2", "--keyword=NC_:1c,2", "-o",
                            fresh, *lines("POTFILES")], cwd=SOURCE_DIR, check=True)
            wanted = set(entries(fresh))
        self.assertEqual(set(entries(os.path.join(PO, "orvel-whiteboard.pot"))), wanted,
                         "po/orvel-whiteboard.pot is out of date: build the orvel-pot target")
        for lang in lines("LINGUAS"):
            with self.subTest(lang=lang):
                catalog = entries(os.path.join(PO, lang + ".po"))
                self.assertEqual(set(catalog) ^ wanted, set())
                self.assertEqual([k for k, (text, fuzzy) in catalog.items() if not text or fuzzy],
                                 [])
                check = subprocess.run(["msgfmt", "--check", "-o", os.devnull,
                                        os.path.join(PO, lang + ".po")],
                                       capture_output=True, text=True)
                self.assertEqual(check.returncode, 0, check.stderr)


if __name__ == "__main__":
    unittest.main()
