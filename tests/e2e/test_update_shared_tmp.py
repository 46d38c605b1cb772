"""One temporary directory shared by two accounts, as on a lab computer where TMPDIR is unset:
the first account to update owns "orvel-update"; a second account (nobody) still begins,
completes and hands over its download, in a directory of its own beside it, and the first
account's directory is left as it was."""

import base64
import os
import shutil
import stat
import tempfile
import unittest

from fixtures.update.panel import DOWNLOAD_DIR, UpdateCase
from harness import tempdir_for_others

NOBODY = 65534
INSTALLER = b"!<arch>\npackage of the second account\n"


def tree(path):
    """{relative path: (mode, uid, content)} of everything under path."""
    found = {}
    for root, dirs, files in os.walk(path):
        for name in dirs + files:
            full = os.path.join(root, name)
            info = os.lstat(full)
            content = None
            if stat.S_ISREG(info.st_mode):
                with open(full, "rb") as f:
                    content = f.read()
            found[os.path.relpath(full, path)] = (stat.S_IMODE(info.st_mode), info.st_uid, content)
    return found


class SharedTmpTest(UpdateCase):
    @classmethod
    def setUpClass(cls):
        # Everything the test makes (homes, stand-ins, certificates, the program's copy) lies
        # where the second account can reach it, whatever TMPDIR the suite runs under.
        cls.saved_tempdir = tempfile.tempdir
        tempfile.tempdir = tempdir_for_others()
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        tempfile.tempdir = cls.saved_tempdir

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("needs root to run the program as a second account")
        # A /tmp of the test's own: sticky and open to all, like the real one.
        self.shared_tmp = tempfile.mkdtemp(prefix="e2e-shared-tmp-")
        self.addCleanup(shutil.rmtree, self.shared_tmp, True)
        os.chmod(self.shared_tmp, 0o1777)

    def open_as(self, user, stand_ins):
        home = self.new_home()
        if user is not None:
            # Everything of the launch that the program reads or writes is the account's.
            for root, dirs, files in os.walk(home.root):
                for name in dirs + files:
                    os.lchown(os.path.join(root, name), user, user)
            os.chown(home.root, user, user)
            os.chmod(self.servers.certs.cert_path, 0o644)
            os.chmod(os.path.dirname(self.servers.certs.cert_path), 0o755)
            for path in (stand_ins.dir, os.path.dirname(stand_ins.dir)):
                os.chmod(path, 0o755)
            # The stand-ins write their calls to one log beside their directory.
            if not os.path.exists(stand_ins.log):
                open(stand_ins.log, "w").close()
            os.chmod(stand_ins.log, 0o666)
        extra = {} if user is None else {"executable": self.program_for_others()}
        return self.open_panel(home=home, user=user, path_prepend=[stand_ins.dir],
                               env={"TMPDIR": self.shared_tmp}, **extra)

    def program_for_others(self):
        """A copy of the test build that another account can run: the checkout may lie where
        only its owner may enter (a home, a private temporary directory)."""
        directory = tempfile.mkdtemp(prefix="e2e-program-")
        self.addCleanup(shutil.rmtree, directory, True)
        os.chmod(directory, 0o755)
        copy = os.path.join(directory, os.path.basename(self.program_path()))
        shutil.copy2(self.program_path(), copy)
        os.chmod(copy, 0o755)
        # The page-side module goes with it: the program looks beside itself first.
        modules = os.path.join(directory, "web-extensions")
        shutil.copytree(os.path.join(os.path.dirname(self.program_path()), "web-extensions"),
                        modules)
        for root, dirs, files in os.walk(modules):
            os.chmod(root, 0o755)
            for name in files:
                os.chmod(os.path.join(root, name), 0o755)
        return copy

    def deliver(self, program, filename, content):
        begun = self.call(program, "orvel_update_begin", {"filename": filename,
                                                          "total": len(content)})
        self.assertTrue(begun["ok"], begun)
        chunk = self.call(program, "orvel_update_chunk",
                          {"data": base64.b64encode(content).decode()})
        self.assertEqual(chunk, {"ok": True, "value": len(content)})
        return begun["value"]

    def test_a_second_account_updates_beside_the_first(self):
        stand_ins = self.stand_ins()
        stand_ins.add("xdg-open", status=0)

        # The first account (root here) updates first and so owns the shared directory.
        first = self.open_as(None, stand_ins)
        first_path = self.deliver(first, "panel_1.0_amd64.deb", b"first account's package")
        shared = os.path.join(self.shared_tmp, DOWNLOAD_DIR)
        self.assertEqual(first_path, os.path.join(shared, "panel_1.0_amd64.deb"))
        self.window_of(first).close()
        self.assertEqual(first.wait(), 0, first.stderr)
        before = tree(shared)
        self.assertEqual(os.lstat(shared).st_uid, 0)

        second = self.open_as(NOBODY, stand_ins)
        own = os.path.join(self.shared_tmp, "%s-%d" % (DOWNLOAD_DIR, NOBODY))
        path = self.deliver(second, "panel_1.2_amd64.deb", INSTALLER)
        self.assertEqual(path, os.path.join(own, "panel_1.2_amd64.deb"))
        info = os.lstat(own)
        self.assertEqual((stat.S_ISDIR(info.st_mode), info.st_uid, stat.S_IMODE(info.st_mode)),
                         (True, NOBODY, 0o700))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), INSTALLER)
        self.assertEqual(self.call(second, "orvel_update_install"), {"ok": True, "value": path})
        self.assertEqual(stand_ins.wait_for_call(lambda c: c["argv"] == [path],
                                                 name="xdg-open")["argv"], [path])
        self.assertEqual(second.wait(), 0, second.stderr)

        self.assertEqual(tree(shared), before)


if __name__ == "__main__":
    unittest.main()
