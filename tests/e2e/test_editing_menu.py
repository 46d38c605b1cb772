"""The context menu in the real window holds editing alone, in the panel and in a frame of
another site: no item that loads, opens, saves or goes back, and choosing any item it shows
leaves the panel where it was. In a field, the engine's spell checker offers its guesses for a
misspelt Persian or English word, and nothing for a word spelt right."""

import subprocess
import time
import unittest

from harness import PAGE_REPORT_JS, E2ECase, a11y, html, x11
from harness.wait import wait_until
from shell import PANEL_URL

FOREIGN = "https://other.example"
EDITING = {"Cut", "Copy", "Paste", "Select All", "Ignore Spelling", "Learn Spelling",
           "No Guesses Found"}

FIELD = ('<textarea spellcheck="true" style="position:absolute;left:%dpx;top:%dpx;width:280px;'
         'height:60px;font-size:30px;border:0;padding:0;margin:0">%s</textarea>')
LINKS = ('<a href="/elsewhere" style="position:absolute;left:%dpx;top:%dpx;font-size:40px">'
         'a link</a><img src="/image.png" style="position:absolute;left:%dpx;top:%dpx;'
         'width:100px;height:100px;background:#888">')
PANEL = html("""<!doctype html><body style="margin:0">%s%s%s%s
<iframe src="%s/frame" style="position:absolute;left:600px;top:0;width:400px;height:400px;
border:0"></iframe><script>%s</script>""" % (
    FIELD % (0, 0, "wrld"), FIELD % (0, 100, "کتابخانهخ"), FIELD % (0, 200, "world"),
    LINKS % (300, 0, 300, 100), FOREIGN, PAGE_REPORT_JS))
FRAME = html("""<!doctype html><body style="margin:0">%s%s""" % (
    LINKS % (0, 0, 0, 100), FIELD % (0, 250, "wrld")))
PNG = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082")


class EditingMenuTest(E2ECase):
    def setUp(self):
        super().setUp()
        from harness import data
        self.servers.page(PANEL_URL, PANEL)
        self.servers.page(FOREIGN + "/frame", FRAME)
        for host in ("https://panel.orvel.example", FOREIGN):
            self.servers.page(host + "/image.png", data(PNG, "image/png"))
        self.program = self.launch(env=a11y.enable(self.display))
        self.window = self.window_of(self.program)
        self.wait_for_report(lambda r: r["kind"] == "load" and r["href"] == FOREIGN + "/frame",
                             program=self.program)

    def menu_at(self, x, y, focus=False):
        """The items of the context menu a right click at (x, y) opens, or [] when none opens."""
        info = self.window.info()
        at = [str(int(info["Absolute upper-left X"]) + x),
              str(int(info["Absolute upper-left Y"]) + y)]
        clicks = (["click", "1"] if focus else []) + ["click", "3"]
        # --sync waits for the pointer to move: it must not be there already.
        subprocess.run(["xdotool", "mousemove", str(int(at[0]) + 5), at[1], "mousemove", "--sync",
                        *at, *clicks], env=self.display.env(), check=True)
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            menus = [n for n in a11y.nodes(a11y.tree(self.program)) if n["role"] == "menu"]
            if menus:
                return [n for n in a11y.nodes(menus[0]) if n["role"] == "menu item"]
        return []

    def close_menu(self):
        subprocess.run(["xdotool", "key", "Escape"], env=self.display.env(), check=True)
        wait_until(lambda: not [n for n in a11y.nodes(a11y.tree(self.program))
                                if n["role"] == "menu"], 10, what="the menu closed")

    def test_links_images_and_the_page_offer_nothing_to_leave_by(self):
        for place, (x, y) in (("panel link", (320, 25)), ("panel image", (350, 150)),
                              ("panel page", (450, 450)), ("frame link", (620, 25)),
                              ("frame image", (650, 150)), ("frame page", (900, 350))):
            with self.subTest(place=place):
                items = [n["name"] for n in self.menu_at(x, y)]
                self.assertLessEqual(set(items), EDITING, items)
                if items:
                    self.close_menu()

    def test_spelling_guesses_for_misspelt_words_only(self):
        for word, (x, y), misspelt in (("wrld", (30, 30), True), ("persian", (30, 130), True),
                                        ("world", (30, 230), False),
                                        ("frame's wrld", (630, 280), True)):
            with self.subTest(word=word):
                items = [n["name"] for n in self.menu_at(x, y, focus=True)]
                if misspelt:
                    self.assertIn("Ignore Spelling", items)
                    guesses = items[:items.index("Ignore Spelling")]
                    self.assertNotIn("No Guesses Found", guesses)
                    self.assertTrue(guesses, items)
                else:
                    self.assertNotIn("Ignore Spelling", items)
                    self.assertIn("Paste", items)
                self.assertLessEqual(set(items) - set(guesses if misspelt else []), EDITING)
                self.close_menu()

    def test_every_item_shown_leaves_the_panel_where_it_was(self):
        starts = lambda: [r for r in self.servers.reports if r.get("kind") == "start"]
        before = len(starts())
        first = self.menu_at(30, 30, focus=True)
        names = [n["name"] for n in first]
        self.close_menu()
        for name in names:
            with self.subTest(item=name):
                items = self.menu_at(30, 30, focus=True)
                chosen = [n for n in items if n["name"] == name]
                if not chosen:
                    continue  # a guess taken by an earlier item changed the word
                a11y.do_action(self.program, chosen[0])
                wait_until(lambda: not [n for n in a11y.nodes(a11y.tree(self.program))
                                        if n["role"] == "menu"], 10, what="the menu closed")
        time.sleep(1)
        self.assertEqual(len(starts()), before, starts()[before:])
        self.assertEqual(x11.windows_of(self.display, self.program.pid), [self.window])
        self.assertEqual(self.run_js(self.program, "return location.href;"), PANEL_URL)


if __name__ == "__main__":
    unittest.main()
