"""Two copies on one home: the first running copy keeps the data directory to itself, so what it
stores before, while and after a second copy runs is all there at the next start; the second
copy still opens a working window, keeps its own website data in memory and says so once."""

import os
import unittest

from harness import E2ECase, html
from shell import DATA_DIR_NAME, PANEL_HOST, PANEL_PATH

IN_MEMORY_NOTE = "is in use by another running copy"

# Writes `count` local storage items and cookies named after `tag`, then reads back what this
# page sees of them.
STORE = """
  const tag = %s, count = %d;
  for (let i = 0; i < count; i++) {
    localStorage.setItem(tag + i, "v" + i);
    document.cookie = tag + i + "=v" + i + "; Max-Age=31536000; Path=/; Secure";
  }
  return seen(tag, count);"""

SEEN = """
  window.seen = (tag, count) => {
    const cookies = new Set(document.cookie.split("; "));
    let stored = 0, baked = 0;
    for (let i = 0; i < count; i++) {
      if (localStorage.getItem(tag + i) === "v" + i) stored++;
      if (cookies.has(tag + i + "=v" + i)) baked++;
    }
    return {stored, baked};
  };"""

COOKIES = 30  # per tag; the engine keeps some 50 per site, enough for three tags
ITEMS = COOKIES


class SecondCopyTest(E2ECase):
    def store(self, program, tag):
        return self.run_js(program, SEEN + STORE % ('"%s"' % tag, ITEMS))

    def seen(self, program, tag):
        return self.run_js(program, SEEN + "\n  return seen(%s, %d);" % ('"%s"' % tag, ITEMS))

    def test_the_first_copy_keeps_its_data(self):
        self.servers.route(PANEL_HOST, PANEL_PATH, html("<!doctype html><p>panel</p>"))
        home = self.new_home()
        all_of_them = {"stored": ITEMS, "baked": COOKIES}

        first = self.launch(home=home)
        self.window_of(first)
        self.assertEqual(self.store(first, "before"), all_of_them)

        second = self.launch(home=home)
        self.window_of(second)
        second.wait_for_stderr(IN_MEMORY_NOTE)
        # Both write at once; each sees its own writes in its own page.
        self.assertEqual(self.store(first, "during"), all_of_them)
        self.assertEqual(self.store(second, "second"), all_of_them)
        self.assertEqual(self.seen(second, "before"), {"stored": 0, "baked": 0})
        self.assertEqual(self.run_js(second, 'return await window.__ORVEL_IPC__.invoke('
                                             '"core:app.name", {});'), "Orvel-whiteboard")
        self.window_of(second).close()
        self.assertEqual(second.wait(), 0, second.stderr)
        self.assertEqual(second.stderr.count(IN_MEMORY_NOTE), 1, second.stderr)

        self.assertEqual(self.store(first, "after"), all_of_them)
        self.window_of(first).close()
        self.assertEqual(first.wait(), 0, first.stderr)
        self.assertNotIn(IN_MEMORY_NOTE, first.stderr)

        # The next start holds the directory again and finds all of the first copy's data,
        # none of the second's.
        third = self.launch(home=home)
        self.window_of(third)
        for tag in ("before", "during", "after"):
            self.assertEqual(self.seen(third, tag), all_of_them, tag)
        self.assertEqual(self.seen(third, "second"), {"stored": 0, "baked": 0})
        self.assertNotIn(IN_MEMORY_NOTE, third.stderr)

    def test_one_owner_whatever_lies_in_the_directory(self):
        # An earlier version locked a file inside the directory; what is under that name now
        # cannot make two owners (it is left as it is).
        self.servers.route(PANEL_HOST, PANEL_PATH, html("<!doctype html><p>panel</p>"))
        plants = {"a directory": lambda path: os.mkdir(path),
                  "a dangling link": lambda path: os.symlink("/nonexistent/lock", path)}
        for name, plant in plants.items():
            with self.subTest(name):
                home = self.new_home()
                lock = os.path.join(home.data, DATA_DIR_NAME, "instance.lock")
                os.makedirs(os.path.dirname(lock), mode=0o700)
                plant(lock)
                first = self.launch(home=home)
                self.window_of(first)
                second = self.launch(home=home)
                self.window_of(second)
                second.wait_for_stderr(IN_MEMORY_NOTE)
                for program in (second, first):
                    self.window_of(program).close()
                    self.assertEqual(program.wait(), 0, program.stderr)
                self.assertEqual([p.stderr.count(IN_MEMORY_NOTE) for p in (first, second)],
                                 [0, 1])
                self.assertTrue(os.path.lexists(lock))


if __name__ == "__main__":
    unittest.main()
