"""A data directory that cannot be written (a read-only file system, a full disk, another
account's directory): the window still works, keeps the session's cookies and storage in
memory and says so in one line, instead of seeming to save what is lost at the next start."""

import errno
import os
import subprocess
import unittest

from harness import E2ECase, html, wait_until
from fixtures import tmpfs
from shell import DATA_DIR_NAME, PANEL_HOST, PANEL_PATH

IN_MEMORY = "this window keeps its cookies and storage in memory only"
NOBODY = 65534

SESSION_JS = """
  localStorage.setItem("kept", "yes");
  document.cookie = "login=1; Path=/; Secure";
  return [localStorage.getItem("kept"), document.cookie];"""


class UnwritableDataDirTest(E2ECase):
    def dirs_on(self, root, cache=True):
        """The XDG data home (and the cache home) under root, with the program's directories
        made in them."""
        env = {"XDG_DATA_HOME": os.path.join(root, "data")}
        if cache:
            env["XDG_CACHE_HOME"] = os.path.join(root, "cache")
        for home in env.values():
            os.makedirs(os.path.join(home, DATA_DIR_NAME), mode=0o700)
        return env

    def read_only(self):
        point = tmpfs.mount(self, "size=1m,mode=0755")
        env = self.dirs_on(point)
        tmpfs.remount(point, "ro")
        return env, os.path.join(env["XDG_DATA_HOME"], DATA_DIR_NAME)

    def read_only_and_empty(self):
        point = tmpfs.mount(self, "size=1m,mode=0755,ro")
        data = os.path.join(point, "data")
        return {"XDG_DATA_HOME": data}, os.path.join(data, DATA_DIR_NAME)

    def full(self):
        point = tmpfs.mount(self, "size=1m,mode=0755")
        # The cache stays elsewhere: the engine's web process itself dies on a full cache home.
        env = self.dirs_on(point, cache=False)
        tmpfs.fill(point)
        return env, os.path.join(env["XDG_DATA_HOME"], DATA_DIR_NAME)

    def foreign(self):
        root = self.new_home().root
        env = self.dirs_on(root)
        data_dir = os.path.join(env["XDG_DATA_HOME"], DATA_DIR_NAME)
        os.chown(data_dir, NOBODY, NOBODY)
        return env, data_dir

    def data_home_a_file(self):
        blocker = os.path.join(self.new_home().root, "not-a-directory")
        with open(blocker, "w") as f:
            f.write("in the way\n")
        return {"XDG_DATA_HOME": blocker}, os.path.join(blocker, DATA_DIR_NAME)

    def test_session_in_memory_with_one_line(self):
        self.servers.route(PANEL_HOST, PANEL_PATH, html("<!doctype html><p>panel</p>"))
        cases = [("read-only", self.read_only, "it is on a read-only file system"),
                 ("read-only, not made yet", self.read_only_and_empty, "Read-only file system"),
                 ("full", self.full, "No space left on device"),
                 ("another account's", self.foreign, "it belongs to another account"),
                 ("data home a file", self.data_home_a_file, os.strerror(errno.ENOTDIR))]
        for name, make, reason in cases:
            with self.subTest(name):
                env, data_dir = make()
                program = self.launch(env=env)
                self.window_of(program)
                self.assertEqual(self.run_js(program, SESSION_JS), ["yes", "login=1"])
                self.window_of(program).close()
                self.assertEqual(program.wait(), 0, program.stderr)
                said = [line for line in program.stderr.splitlines() if IN_MEMORY in line]
                self.assertEqual(len(said), 1, program.stderr)
                self.assertIn(data_dir, said[0])
                self.assertIn(reason, said[0])
                if os.path.isdir(data_dir):  # nothing written into it
                    self.assertEqual(os.listdir(data_dir), [])

    def test_a_read_only_data_dir_keeps_the_saved_sign_in(self):
        # Signed in on a writable disk; the next start finds the same directory read-only: the
        # saved cookie is still sent, from a private copy that goes at exit.
        signed_in = []

        def panel(request):
            signed_in.append("login=1" in request.headers.get("cookie", ""))
            return html("<!doctype html><p>panel</p>")
        self.servers.route(PANEL_HOST, PANEL_PATH, panel)
        point = tmpfs.mount(self, "size=4m,mode=0755")
        env = self.dirs_on(point, cache=False)
        home = self.new_home()
        program = self.launch(env=env, home=home)
        self.window_of(program)
        self.assertEqual(self.run_js(program, """
  document.cookie = "login=1; Path=/; Secure; Max-Age=86400";
  localStorage.setItem("kept", "yes");
  return document.cookie;"""), "login=1")
        self.window_of(program).close()
        self.assertEqual(program.wait(), 0, program.stderr)

        # The engine's last processes may still hold files there for a moment.
        wait_until(lambda: subprocess.run(["mount", "-o", "remount,ro", point],
                                          stderr=subprocess.DEVNULL).returncode == 0,
                   10, what="the file system to go read-only")
        program = self.launch(env=env, home=home)
        self.window_of(program)
        self.assertEqual(self.run_js(program, 'return [document.cookie, '
                                              'localStorage.getItem("kept")];'),
                         ["login=1", "yes"])
        self.assertEqual(signed_in, [False, True])
        [said] = [line for line in program.stderr.splitlines() if IN_MEMORY in line]
        self.assertIn("it is on a read-only file system", said)
        copy = said.split("private copy of the saved ones in ")[1].split(" (removed at exit)")[0]
        self.assertTrue(os.path.isdir(copy), said)
        self.window_of(program).close()
        self.assertEqual(program.wait(), 0, program.stderr)
        self.assertFalse(os.path.exists(copy))

    def test_a_full_cache_home_still_opens_the_panel(self):
        # Data and cache on one full file system: the graphics driver's shader cache would kill
        # the web process on every load; without it the panel opens and works.
        self.servers.route(PANEL_HOST, PANEL_PATH, html("<!doctype html><p>panel</p>"))
        point = tmpfs.mount(self, "size=1m,mode=0755")
        env = self.dirs_on(point)
        tmpfs.fill(point)
        program = self.launch(env=env)
        self.window_of(program)
        self.assertEqual(self.run_js(program, SESSION_JS), ["yes", "login=1"])
        said = [line for line in program.stderr.splitlines() if "shader cache" in line]
        self.assertEqual(len(said), 1, program.stderr)
        self.assertIn("the web process runs without the graphics shader cache", said[0])
        self.assertNotIn("the web process crashed", program.stderr)
        self.window_of(program).close()
        self.assertEqual(program.wait(), 0, program.stderr)


if __name__ == "__main__":
    unittest.main()
