"""What a screen reader and a keyboard user find in the real window: the application listed by a
human name in the user's language, no nameless button, and keys (and the mouse's back button)
that bring the panel back from a page of another site."""

import subprocess
import unittest

from harness import PAGE_REPORT_JS, E2ECase, a11y, html, languages
from harness.wait import wait_until
from shell import PANEL_URL

FOREIGN = "https://other.example"
SHOWN = "test-hooks: origin strip shown "  # printed the first time it is laid out
HIDDEN = "test-hooks: origin strip hidden"

# The panel sends the user to another site on a click anywhere.
PANEL = html("""<!doctype html><body style="margin:0;height:100vh"><script>%s
document.body.onclick = () => { location = "%s/page"; };
</script>""" % (PAGE_REPORT_JS, FOREIGN))
# A page of another site that takes every key and button it can.
GREEDY = html("""<!doctype html><body style="margin:0;height:100vh"><script>
for (const kind of ["keydown", "keyup", "keypress", "mousedown", "mouseup", "auxclick"])
  addEventListener(kind, e => { e.preventDefault(); e.stopPropagation(); }, true);
</script>""")


class AccessibleTreeTest(E2ECase):
    def test_the_application_has_a_human_name_and_every_button_one(self):
        self.servers.page(PANEL_URL, PANEL)
        self.servers.page(FOREIGN + "/page", GREEDY)
        for lang, name in (("fa", "تختهٔ سفید"), ("C", "Orvel Whiteboard")):
            with self.subTest(lang=lang):
                env = dict(dict(languages.LANGUAGES)[lang](), **a11y.enable(self.display))
                program = self.launch(env=env)
                self.window_of(program)
                self.wait_for_report(lambda r: r["kind"] == "load", program=program)
                for place in ("panel", "another site"):
                    tree = a11y.tree(program)
                    self.assertEqual(tree["name"], name)
                    buttons = [n for n in a11y.nodes(tree) if n["role"] == "push button"]
                    self.assertEqual([b for b in buttons if not b["name"]], [], place)
                    if place == "panel":
                        subprocess.run(["xdotool", "mousemove", "--sync", "500", "500",
                                        "click", "1"], env=self.display.env(), check=True)
                        program.wait_for_stderr(SHOWN)
                program.kill()


class BackToThePanelTest(E2ECase):
    def test_keys_and_the_back_button_bring_the_panel_back_from_a_greedy_page(self):
        self.servers.page(PANEL_URL, PANEL)
        self.servers.page(FOREIGN + "/page", GREEDY)
        program = self.launch()
        window = self.window_of(program)
        xdotool = lambda *args: subprocess.run(["xdotool", *args], env=self.display.env(),
                                               check=True)
        # The strip's button has a mnemonic: Alt+B, whatever has the focus.
        ways = (("key", "alt+Home"), ("key", "alt+Left"), ("key", "XF86Back"),
                ("click", "8"), ("key", "alt+b"))
        for i, (what, which) in enumerate(ways):
            with self.subTest(way=which):
                panels = lambda: len([r for r in self.servers.reports if r.get("kind") == "load"
                                      and r.get("top") and r.get("href") == PANEL_URL])
                wait_until(lambda: panels() == i + 1, 20, what="the panel on top")
                # Somewhere new each time: --sync waits for the pointer to move.
                xdotool("mousemove", "--sync", str(600 + 10 * i), "600", "click", "1")
                self.wait_for_report(lambda r: r["kind"] == "load" and r["top"] and
                                     r["href"] == FOREIGN + "/page" and
                                     len([s for s in self.servers.reports if
                                          s.get("href") == FOREIGN + "/page" and
                                          s.get("kind") == "load"]) == i + 1,
                                     program=program)
                # The strip came with the address, before the page loaded.
                xdotool("windowactivate", "--sync", str(window.id))
                xdotool(what, which)
                wait_until(lambda: panels() == i + 2, 20, what="the panel back by " + which)
                wait_until(lambda: program.stderr.count(HIDDEN) == i + 1, 10,
                           what="the strip gone")


if __name__ == "__main__":
    unittest.main()
