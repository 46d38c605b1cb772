"""The shell speaks its user's language: under fa_IR.UTF-8 every word it adds to the window (the
strip over a page of another site and its button, the dialogs it draws for other sites, the
panel's own and the leave-page dialog, the file chooser, the context menu) and its --help are
Persian; under C they are English. Read as a screen reader reads them, from the accessible
tree, and from the X windows' titles."""

import os
import subprocess
import unittest

from harness import PAGE_REPORT_JS, E2ECase, Home, a11y, build_path, html, languages, x11
from harness.wait import wait_until
from shell import PANEL_URL

FOREIGN = "https://other.example"

WORDS = {
    "fa": {"outside": "بیرون از پنل: " + FOREIGN, "back": "بازگشت به پنل",
           "says": "پیامی از %s:" % FOREIGN, "ok": "تأیید", "cancel": "انصراف",
           "leave_title": "ترک صفحه", "leave": "از این صفحه بیرون می‌روید؟", "stay": "ماندن",
           "go": "ترک صفحه", "app": "تختهٔ سفید", "chooser": "انتخاب پرونده",
           "menu": ["بریدن", "رونوشت", "چسباندن", "انتخاب همه"],
           "help": "طرز استفاده: orvel-whiteboard", "unknown": "گزینهٔ «--x» شناخته نیست"},
    "C": {"outside": "Outside the panel: " + FOREIGN, "back": "Back to the panel",
          "says": "%s says:" % FOREIGN, "ok": "OK", "cancel": "Cancel",
          "leave_title": "Leave page", "leave": "Leave this page?", "stay": "Stay",
          "go": "Leave", "app": "Orvel Whiteboard", "chooser": "Choose a File",
          "menu": ["Cut", "Copy", "Paste", "Select All"],
          "help": "Usage: orvel-whiteboard", "unknown": "unknown option '--x'"},
}

PANEL = """<!doctype html><body style="margin:0">
<textarea id="t" style="position:absolute;left:0;top:0;width:300px;height:150px">a few words
</textarea>
<input id="f" type="file" style="position:absolute;left:0;top:200px;width:300px;height:60px">
<iframe src="%s/frame"
 style="position:absolute;left:400px;top:0;width:300px;height:150px;border:0"></iframe>
<button id="away" style="position:absolute;left:0;top:300px;width:300px;height:100px">away</button>
<script>%s
document.getElementById("away").onclick = () => { location = "%s/page"; };
document.getElementById("f").onchange = () => report("file-chosen", {});
</script>""" % (FOREIGN, PAGE_REPORT_JS, FOREIGN)

# The frame speaks when asked (a click in it).
FRAME = """<!doctype html><body style="margin:0" onclick="alert('from the frame')">
<p style="height:150px">frame</p>"""


def by_role(tree, role, showing=True):
    return [n for n in a11y.nodes(tree) if n["role"] == role and (n["showing"] or not showing)]


def names(tree, role):
    return [n["name"] for n in by_role(tree, role)]


class WordsTest(E2ECase):
    def start(self, lang):
        env = dict(dict(languages.LANGUAGES)[lang](), **a11y.enable(self.display))
        self.servers.page(PANEL_URL, html(PANEL))
        self.servers.page(FOREIGN + "/frame", html(FRAME))
        self.servers.page(FOREIGN + "/page", html("<!doctype html><p>another site"))
        program = self.launch(env=env)
        window = self.window_of(program)
        self.wait_for_report(lambda r: r["kind"] == "load" and r["href"] == FOREIGN + "/frame",
                             program=program)
        return program, window

    def click(self, window, x, y, button=1):
        info = window.info()
        subprocess.run(["xdotool", "mousemove", "--sync",
                        str(int(info["Absolute upper-left X"]) + x),
                        str(int(info["Absolute upper-left Y"]) + y), "click", str(button)],
                       env=self.display.env(), check=True)

    def dialog(self, program, title):
        """The shown dialog titled `title` in the accessible tree."""
        def find():
            tree = a11y.tree(program)
            return [n for n in by_role(tree, "dialog") if n["name"] == title]
        return wait_until(find, 20, what="a dialog titled %r" % title)[0]

    def answer(self, program, dialog, button):
        [node] = [n for n in a11y.nodes(dialog) if n["role"] == "push button" and
                  n["name"] == button]
        a11y.do_action(program, node)
        wait_until(lambda: not [n for n in by_role(a11y.tree(program), "dialog")], 10,
                   what="the dialog to close")

    def test_the_shells_words_in_the_users_language(self):
        for lang, words in WORDS.items():
            with self.subTest(lang=lang):
                program, window = self.start(lang)

                # A frame of another site speaks: the shell's dialog names its origin.
                self.click(window, 550, 75)
                dialog = self.dialog(program, FOREIGN)
                labels = [n["name"] for n in a11y.nodes(dialog) if n["role"] == "label"]
                self.assertEqual(labels[:2], [words["says"], "from the frame"])
                self.answer(program, dialog, words["ok"])

                # The panel's own alert: the program's name over the page's words.
                self.run_js(program, 'setTimeout(() => alert("from the panel"), 0);')
                dialog = self.dialog(program, words["app"])
                self.assertIn("from the panel", [n["name"] for n in a11y.nodes(dialog)])
                self.answer(program, dialog, words["ok"])

                # The context menu of the panel's field.
                self.click(window, 100, 75, button=3)
                menu = wait_until(lambda: by_role(a11y.tree(program), "menu"), 10,
                                  what="the context menu")[0]
                items = [n["name"] for n in a11y.nodes(menu) if n["role"] == "menu item"]
                self.assertEqual(items, words["menu"])
                subprocess.run(["xdotool", "key", "Escape"], env=self.display.env(), check=True)

                # The file chooser a page opens is titled in the user's language.
                self.click(window, 150, 230)
                chooser = wait_until(lambda: [w for w in self.windows(program, window)
                                              if w.name() == words["chooser"]], 20,
                                     what="the file chooser")[0]
                chooser.close()
                wait_until(lambda: not chooser.exists(), 10, what="the chooser to close")

                # Leaving a page that asks first (the user has used it: the click above).
                self.run_js(program, 'addEventListener("beforeunload", e => '
                                     '{ e.preventDefault(); e.returnValue = ""; });')
                self.click(window, 150, 350)
                dialog = self.dialog(program, words["leave_title"])
                self.assertIn(words["leave"], [n["name"] for n in a11y.nodes(dialog)])
                self.assertEqual(sorted(n["name"] for n in a11y.nodes(dialog)
                                        if n["role"] == "push button"),
                                 sorted([words["stay"], words["go"]]))
                self.answer(program, dialog, words["go"])

                # The strip over the other site's page, and its button.
                def strip():
                    tree = a11y.tree(program)
                    return [n for n in by_role(tree, "label") if n["name"] == words["outside"]] \
                        and names(tree, "push button")
                self.assertEqual(wait_until(strip, 20, what="the strip"), [words["back"]])
                program.kill()

    def windows(self, program, main):
        return [w for w in x11.windows_of(self.display, program.pid) if w != main]


class CommandLineWordsTest(unittest.TestCase):
    def test_help_and_a_wrong_option_in_the_users_language(self):
        home = Home()
        self.addCleanup(home.remove)
        for lang, words in WORDS.items():
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **home.env()}
            for key, value in dict(languages.LANGUAGES)[lang]().items():
                if value is not None:
                    env[key] = value
            with self.subTest(lang=lang):
                shown = subprocess.run([build_path("orvel-whiteboard"), "--help"], env=env,
                                       capture_output=True, text=True, timeout=30)
                self.assertEqual(shown.returncode, 0, shown.stderr)
                self.assertTrue(shown.stdout.startswith(words["help"]), shown.stdout)
                wrong = subprocess.run([build_path("orvel-whiteboard"), "--x"], env=env,
                                       capture_output=True, text=True, timeout=30)
                self.assertEqual(wrong.returncode, 2)
                self.assertIn(words["unknown"], wrong.stderr)


if __name__ == "__main__":
    unittest.main()
