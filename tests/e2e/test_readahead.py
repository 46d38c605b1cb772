"""Start-up read-ahead: the list the shell records in its cache directory once the panel has
loaded, and starts with lists it cannot use (they change nothing the page sees)."""

import os
import unittest

from harness import PAGE_REPORT_JS, E2ECase, html, wait_until
from shell import DATA_DIR_NAME, PANEL_HOST, PANEL_PATH

PAGE = """<!doctype html><script>%s
addEventListener("load", () => report("loaded"));
</script>""" % PAGE_REPORT_JS


def read_list(path):
    """The list's extents as (offset, length, path); None while there is no list."""
    try:
        with open(path, "rb") as f:
            text = f.read().decode()
    except FileNotFoundError:
        return None
    extents = []
    for line in text.splitlines():
        offset, length, name = line.split(" ", 2)
        extents.append((int(offset), int(length), name))
    return extents


class ReadAheadTest(E2ECase):
    def setUp(self):
        super().setUp()
        self.servers.route(PANEL_HOST, PANEL_PATH, html(PAGE))

    def start(self, home):
        """Starts the shell and waits for the panel's load event."""
        seen = len(self.servers.reports)
        program = self.launch(home=home)
        self.servers.wait_for_report(
            lambda r: r["kind"] == "loaded" and r in self.servers.reports[seen:],
            what="the panel's load event")
        return program

    # Each test ends by closing the window: the read-ahead's thread must not keep the process
    # from ending with status 0.
    def test_records_the_pages_the_engine_mapped(self):
        home = self.new_home()
        list_path = os.path.join(home.cache, DATA_DIR_NAME, "readahead.list")
        program = self.start(home)
        extents = wait_until(lambda: read_list(list_path), 20, what="the recorded list")
        names = {name for _, _, name in extents}
        # The helper processes' own executables are mapped by them alone.
        for helper in ("WebKitWebProcess", "WebKitNetworkProcess"):
            self.assertTrue(any(n.endswith("/" + helper) for n in names), helper)
        self.assertFalse([n for n in names if n.startswith(home.root)])
        for offset, length, name in extents:
            self.assertGreater(length, 0)
            self.assertLessEqual(offset + length, os.path.getsize(name), name)
        self.window_of(program).close()
        self.assertEqual(program.wait(), 0)

    def test_lists_it_cannot_use_are_replaced(self):
        scratch = self.new_home().tmp
        fifo = os.path.join(scratch, "fifo")
        os.mkfifo(fifo)
        small = os.path.join(scratch, "small")
        with open(small, "wb") as f:
            f.write(b"x" * 100)
        cases = {
            "garbage": b"\xff\xfe\x00 not a list\n-1 2 /x\n",
            "files gone and no files": ("0 4096 /nonexistent/lib.so\n0 4096 %s\n0 4096 /dev/zero\n"
                                        "0 4096 /\n" % fifo).encode(),
            "ranges past the end": ("0 18446744073709551615 %s\n18446744073709551615 0 %s\n"
                                    % (small, small)).encode(),
        }
        for name, text in cases.items():
            with self.subTest(name):
                home = self.new_home()
                list_path = os.path.join(home.cache, DATA_DIR_NAME, "readahead.list")
                os.makedirs(os.path.dirname(list_path))
                with open(list_path, "wb") as f:
                    f.write(text)
                program = self.start(home)
                wait_until(lambda: (read_list(list_path) if open(list_path, "rb").read() != text
                                    else None), 20, what="the list recorded afresh")
                self.window_of(program).close()
                self.assertEqual(program.wait(), 0)


if __name__ == "__main__":
    unittest.main()
