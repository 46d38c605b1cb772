"""The webview's data directory: made before the panel loads, and kept across restarts; a
damaged cookie database is set aside once, with a line, and sign-ins work again from there."""

import glob
import os
import stat
import unittest

from harness import E2ECase, html
from shell import DATA_DIR_NAME, PANEL_HOST, PANEL_PATH
from stored_panel import STORE_PAGE, route_stored_panel

class StorageTest(E2ECase):
    def test_data_dir_exists_before_the_panel_is_requested(self):
        home = self.new_home()
        data_dir = os.path.join(home.data, DATA_DIR_NAME)
        seen = []

        def panel(request):
            seen.append(os.path.isdir(data_dir))
            return html("<p>panel</p>")
        self.servers.route(PANEL_HOST, PANEL_PATH, panel)
        self.assertFalse(os.path.exists(data_dir))
        self.launch(home=home)
        self.servers.wait_for_request(lambda r: r.path == PANEL_PATH, what="the panel request")
        self.assertEqual(seen[:1], [True])

    def test_cookie_and_local_storage_survive_a_restart(self):
        home = self.new_home()
        launches = route_stored_panel(self.servers)

        first = self.launch(home=home)
        self.assertEqual(self.servers.wait_for_report(lambda r: r["kind"] == "stored")["cookie"],
                         "login=e2e")
        self.window_of(first).close()
        self.assertEqual(first.wait(), 0)

        self.launch(home=home)
        report = self.servers.wait_for_report(lambda r: r["kind"] == "read")
        self.assertEqual((report["cookie"], report["stored"]), ("login=e2e", "kept"))
        self.assertEqual(launches, [None, "login=e2e"])

    def test_data_cookie_file_and_cache_are_private_under_umask_022(self):
        home = self.new_home()
        # A data directory left open to others by an earlier version is narrowed too.
        data_dir = os.path.join(home.data, DATA_DIR_NAME)
        os.makedirs(data_dir)
        os.chmod(data_dir, 0o755)
        self.servers.route(PANEL_HOST, PANEL_PATH, html(STORE_PAGE, headers=[
            ("Set-Cookie", "login=e2e; Max-Age=31536000; Path=/; Secure; HttpOnly")]))
        old_umask = os.umask(0o022)
        try:
            program = self.launch(home=home)
        finally:
            os.umask(old_umask)
        self.servers.wait_for_report(lambda r: r["kind"] == "stored")
        # Closed politely, so the engine has written its cookie store.
        self.window_of(program).close()
        self.assertEqual(program.wait(), 0)

        def mode(*parts):
            return stat.S_IMODE(os.stat(os.path.join(*parts)).st_mode)
        cookies = os.path.join(data_dir, "cookies.sqlite")
        with open(cookies, "rb") as f:
            self.assertIn(b"login", f.read())
        self.assertEqual({"data": mode(data_dir), "cookies": mode(cookies),
                          "cache": mode(home.cache, DATA_DIR_NAME)},
                         {"data": 0o700, "cookies": 0o600, "cache": 0o700})


COOKIE_JS = """
  const before = document.cookie;
  document.cookie = %s + "=1; Max-Age=31536000; Path=/; Secure";
  return before;"""


def damage(path, how):
    size = os.path.getsize(path)
    if how == "random bytes":
        with open(path, "wb") as f:
            f.write(os.urandom(max(size, 8192)))
    elif how == "cut short":
        os.truncate(path, size // 2 + 100)
    elif how == "damaged body":
        # The header and the schema page stay; every later page becomes noise.
        with open(path, "r+b") as f:
            page_size = int.from_bytes(f.read(18)[16:18], "big")
            f.seek(page_size)
            f.write(os.urandom(size - page_size))


class DamagedCookiesTest(E2ECase):
    def start(self, home, tag):
        """A start that sets cookie tag; answers the cookies the page saw first and stderr."""
        program = self.launch(home=home)
        self.window_of(program)
        seen = self.run_js(program, COOKIE_JS % ('"%s"' % tag))
        self.window_of(program).close()
        self.assertEqual(program.wait(), 0, program.stderr)
        return seen, program.stderr

    def test_a_damaged_cookie_file_is_set_aside_once(self):
        self.servers.route(PANEL_HOST, PANEL_PATH, html("<!doctype html><p>panel</p>"))
        for how in ("random bytes", "cut short", "damaged body"):
            with self.subTest(how):
                home = self.new_home()
                cookies = os.path.join(home.data, DATA_DIR_NAME, "cookies.sqlite")
                self.assertEqual(self.start(home, "old")[0], "")
                self.assertGreater(os.path.getsize(cookies), 4096)
                damage(cookies, how)

                seen, stderr = self.start(home, "fresh")
                self.assertEqual(seen, "")
                said = [line for line in stderr.splitlines() if "damaged" in line]
                self.assertEqual(len(said), 1, stderr)
                self.assertIn(cookies + " was damaged: moved aside to " + cookies + ".damaged-",
                              said[0])
                self.assertEqual(len(glob.glob(cookies + ".damaged-*")), 1)

                seen, stderr = self.start(home, "later")
                self.assertEqual(seen, "fresh=1")
                self.assertNotIn("damaged", stderr)


if __name__ == "__main__":
    unittest.main()
