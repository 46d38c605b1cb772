"""Faults of an update, driven through the real window: commands out of order, a download file
changed from outside, a file system that is full or read-only, and planted links or a download
directory others could write to. Each is answered with its message, and what was delivered
before is kept: the count a later chunk answers shows it."""

import base64
import os
import signal
import shutil
import stat
import tempfile
import unittest

from fixtures import tmpfs
from fixtures.update.panel import DOWNLOAD_DIR, ExitWatch, UpdateCase

ENOENT = "No such file or directory (os error 2)"
EROFS = "Read-only file system (os error 30)"
ENOSPC = "No space left on device (os error 28)"
LINK = "it is a symbolic link"


def b64(raw):
    return base64.b64encode(raw).decode()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def append(path, raw):
    with open(path, "ab") as f:
        f.write(raw)


class FaultCase(UpdateCase):
    def calls(self, program, calls):
        """Runs [cmd, args] pairs in order in the page and returns their answers."""
        return [self.call(program, cmd, args) for cmd, args in calls]

    def begin(self, program, filename, total=None):
        args = {"filename": filename} if total is None else {"filename": filename, "total": total}
        answer = self.call(program, "orvel_update_begin", args)
        self.assertEqual(answer, {"ok": True, "value": self.download_path(program, filename)})
        return answer["value"]

    def chunk(self, program, data):
        return self.call(program, "orvel_update_chunk", {"data": data})

    def install(self, program):
        return self.call(program, "orvel_update_install")


class OrderTest(FaultCase):
    def test_install_and_chunk_too_early(self):
        program = self.open_panel()
        self.assertEqual(self.install(program), {"ok": False, "value": "no download in progress"})
        self.assertEqual(self.chunk(program, "QUJD"),
                         {"ok": False, "value": "no download in progress"})
        path = self.begin(program, "panel.deb")
        self.assertEqual(self.install(program), {"ok": False, "value": "incomplete download"})
        self.assertEqual(self.chunk(program, "QUJD"), {"ok": True, "value": 3})
        self.assertEqual(read(path), b"ABC")

    def test_file_removed_between_begin_and_chunk(self):
        program = self.open_panel()
        path = self.begin(program, "panel.deb")
        self.assertEqual(self.chunk(program, "QUJD"), {"ok": True, "value": 3})
        os.remove(path)
        self.assertEqual(self.chunk(program, "QUJD"),
                         {"ok": False, "value": "failed to open %s: %s" % (path, ENOENT)})
        self.assertFalse(os.path.exists(path))  # the chunk did not make a new file
        self.begin(program, "panel.deb")
        self.assertEqual(self.chunk(program, "QUJD"), {"ok": True, "value": 3})
        self.assertEqual(read(path), b"ABC")

    def test_file_changed_from_outside(self):
        program = self.open_panel()
        changes = {"truncated": lambda path: os.truncate(path, 1),
                   "emptied": lambda path: os.truncate(path, 0),
                   "grown": lambda path: append(path, b"D")}
        for name, change in changes.items():
            with self.subTest(name):
                path = self.begin(program, "%s.deb" % name)
                self.assertEqual(self.chunk(program, "QUJD"), {"ok": True, "value": 3})
                change(path)
                self.assertEqual(self.install(program),
                                 {"ok": False, "value": "incomplete download"})
                self.assertEqual(self.chunk(program, ""), {"ok": True, "value": 3})

    def test_short_of_the_total(self):
        stand_ins = self.stand_ins()
        stand_ins.add("xdg-open")
        program = self.open_panel(path_prepend=[stand_ins.dir])
        installer = os.urandom(1000)
        path = self.begin(program, "panel.deb", total=1000)
        self.assertEqual(self.calls(program, [
            ["orvel_update_chunk", {"data": b64(installer[:300])}],
            ["orvel_update_chunk", {"data": b64(installer[300:600])}],
            ["orvel_update_install", None],
        ]), [{"ok": True, "value": 300}, {"ok": True, "value": 600},
             {"ok": False, "value": "size mismatch"}])
        # The rest completes the same download, which is then handed over.
        self.assertEqual(self.chunk(program, b64(installer[600:])), {"ok": True, "value": 1000})
        exited = ExitWatch(program)
        self.assertEqual(self.install(program), {"ok": True, "value": path})
        self.assertEqual(stand_ins.wait_for_call(name="xdg-open")["argv"], [path])
        self.assertEqual(exited.wait(), 0, program.stderr)
        self.assertEqual(read(path), installer)


class CutShortTest(FaultCase):
    def test_an_upload_cut_short_leaves_no_installer(self):
        # SIGTERM (the session ends) mid-upload: nothing that could pass for the installer is
        # left under its name, and one line says so. A download that is complete stays.
        for sent, left in ((600, False), (1000, True)):
            with self.subTest(sent=sent):
                program = self.open_panel()
                installer = os.urandom(1000)
                path = self.begin(program, "panel.deb", total=1000)
                self.assertEqual(self.chunk(program, b64(installer[:sent])),
                                 {"ok": True, "value": sent})
                os.kill(program.pid, signal.SIGTERM)
                self.assertEqual(program.wait(10), 128 + signal.SIGTERM, program.stderr)
                self.assertEqual(os.path.exists(path), left)
                said = "removed the installer cut short at 600 of 1000 bytes: " + path
                self.assertEqual(program.stderr.count(said), 0 if left else 1, program.stderr)


class FileSystemTest(FaultCase):
    """TMPDIR on a small tmpfs mounted for the test: needs the right to mount (root)."""

    def test_full_file_system(self):
        point = tmpfs.mount(self, "size=1m,mode=0755")
        stand_ins = self.stand_ins()
        stand_ins.add("xdg-open")
        program = self.open_panel(env={"TMPDIR": point}, path_prepend=[stand_ins.dir])
        installer = os.urandom(600 * 1024)
        first, second = installer[:100 * 1024], installer[100 * 1024:]
        path = self.begin(program, "panel.deb", total=len(installer))
        self.assertEqual(self.chunk(program, b64(first)), {"ok": True, "value": len(first)})
        # Room for part of the next chunk only: what lands of it is cut off again.
        filler = os.path.join(point, "filler")
        with open(filler, "wb") as f:
            f.write(b"\0" * (600 * 1024))
        self.assertEqual(self.chunk(program, b64(second)),
                         {"ok": False, "value": "failed to write %s: %s" % (path, ENOSPC)})
        self.assertEqual(os.path.getsize(path), len(first))
        self.assertEqual(self.install(program), {"ok": False, "value": "size mismatch"})
        # Space freed, the same chunk goes in, and the installer handed over is whole.
        os.remove(filler)
        self.assertEqual(self.chunk(program, b64(second)), {"ok": True, "value": len(installer)})
        exited = ExitWatch(program)
        self.assertEqual(self.install(program), {"ok": True, "value": path})
        self.assertEqual(stand_ins.wait_for_call(name="xdg-open")["argv"], [path])
        self.assertEqual(read(path), installer)
        self.assertEqual(exited.wait(), 0, program.stderr)

    def test_read_only_tmpdir(self):
        point = tmpfs.mount(self, "size=1m,mode=0755,ro")
        program = self.open_panel(env={"TMPDIR": point})
        directory = os.path.join(point, DOWNLOAD_DIR)
        # No download directory can be made...
        self.assertEqual(self.call(program, "orvel_update_begin", {"filename": "a.deb"}),
                         {"ok": False, "value": "failed to create download directory %s: %s"
                                                % (directory, EROFS)})
        tmpfs.remount(point, "rw")
        path = self.begin(program, "a.deb")
        self.assertEqual(self.chunk(program, "QUJD"), {"ok": True, "value": 3})
        # ... nor a file in it, nor can a chunk be written.
        tmpfs.remount(point, "ro")
        self.assertEqual(self.calls(program, [
            ["orvel_update_begin", {"filename": "b.deb"}],
            ["orvel_update_chunk", {"data": "QUJD"}],
        ]), [{"ok": False, "value": "failed to create %s/b.deb: %s" % (directory, EROFS)},
             {"ok": False, "value": "failed to open %s: %s" % (path, EROFS)}])
        tmpfs.remount(point, "rw")
        self.assertEqual(self.chunk(program, ""), {"ok": True, "value": 3})
        self.assertEqual(read(path), b"ABC")
        self.assertEqual(os.listdir(os.path.dirname(path)), ["a.deb"])


class PlantedTest(FaultCase):
    """Someone else's hand in the download directory."""

    def precious(self):
        """A file a planted link points at, and a check that it was left alone."""
        directory = tempfile.mkdtemp(prefix="e2e-precious-")
        self.addCleanup(shutil.rmtree, directory, True)
        target = os.path.join(directory, "precious")
        with open(target, "wb") as f:
            f.write(b"keep me")
        os.utime(target, (1, 1))

        def untouched():
            self.assertEqual(read(target), b"keep me")
            self.assertEqual(os.stat(target).st_mtime, 1)
        return target, untouched

    def test_link_under_the_installer_name(self):
        program = self.open_panel()
        target, untouched = self.precious()
        directory = os.path.join(self.tmpdir(program), DOWNLOAD_DIR)
        os.mkdir(directory, 0o700)
        planted = os.path.join(directory, "Setup.exe")
        os.symlink(target, planted)
        self.assertEqual(self.call(program, "orvel_update_begin", {"filename": "Setup.exe"}),
                         {"ok": False, "value": "failed to create %s: %s" % (planted, LINK)})
        untouched()

        # A link put in place of the file after begin is not followed by a chunk either.
        path = self.begin(program, "Other.exe")
        self.assertEqual(self.chunk(program, "QUJD"), {"ok": True, "value": 3})
        os.remove(path)
        os.symlink(target, path)
        self.assertEqual(self.chunk(program, "QUJD"),
                         {"ok": False, "value": "failed to open %s: %s" % (path, LINK)})
        self.assertEqual(self.install(program), {"ok": False, "value": "incomplete download"})
        untouched()

    def test_unsafe_download_directory(self):
        program = self.open_panel()
        path = self.begin(program, "first.deb")
        directory = os.path.dirname(path)
        self.assertEqual(stat.S_IMODE(os.stat(directory).st_mode), 0o700)
        self.assertEqual(self.chunk(program, "QUJD"), {"ok": True, "value": 3})
        moved = directory + ".real"

        def as_link():
            os.rename(directory, moved)
            os.symlink(moved, directory)

        def from_link():
            os.remove(directory)
            os.rename(moved, directory)

        cases = [
            ("open to all", lambda: os.chmod(directory, 0o777), lambda: os.chmod(directory, 0o700),
             "it is writable by group or others"),
            ("group-writable", lambda: os.chmod(directory, 0o770),
             lambda: os.chmod(directory, 0o700), "it is writable by group or others"),
            ("a link", as_link, from_link, "it is a symbolic link"),
        ]
        for name, spoil, mend, reason in cases:
            with self.subTest(name):
                spoil()
                try:
                    self.assertEqual(
                        self.call(program, "orvel_update_begin", {"filename": "second.deb"}),
                        {"ok": False, "value": "unsafe download directory %s: %s"
                                               % (directory, reason)})
                finally:
                    mend()
                # The download in progress is still there, and nothing was made for the other.
                self.assertEqual(self.chunk(program, ""), {"ok": True, "value": 3})
                self.assertEqual(os.listdir(directory), ["first.deb"])


if __name__ == "__main__":
    unittest.main()
