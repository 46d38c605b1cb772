"""An installer delivered by the panel page through the real window: the file arrives byte for
byte, every progress event tells the right count, and the page's name and decoding mistakes are
answered with their messages."""

import hashlib
import itertools
import json
import os
import unittest

from fixtures.update.panel import UpdateCase, percent

INSTALLER_SIZE = 256 << 20
MIB = 1 << 20


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(MIB), b""):
            digest.update(block)
    return digest.hexdigest()


class TransferTest(UpdateCase):
    """256 MiB of pseudo-random bytes made in the page, sent in pieces of one size and of random
    sizes, with and without a total."""

    def send(self, program, filename, sizes_js, total):
        source = """
  const bytes = installerBytes(%d, 0x5eed);
  const sizes = %s;
  const result = await sendInstaller(%s, bytes, sizes, %s);
  return Object.assign(result, {sizes, sha256: await sha256(bytes)});""" % (
            INSTALLER_SIZE, sizes_js, json.dumps(filename),
            "null" if total is None else str(total))
        return self.run_js(program, source, timeout=300)

    def check(self, program, filename, result, total):
        path = self.download_path(program, filename)
        self.assertEqual(result["began"], {"ok": True, "value": path})
        self.assertNotIn("failed", result)
        sizes = result["sizes"]
        self.assertEqual(sum(sizes), INSTALLER_SIZE)
        counts = list(itertools.accumulate(sizes))
        self.assertEqual(result["answers"], counts)
        self.assertEqual(result["events"],
                         [[n, total or 0, percent(n, total or 0)] for n in counts])
        self.assertEqual(os.path.getsize(path), INSTALLER_SIZE)
        self.assertEqual(sha256_of(path), result["sha256"])
        print("\n%s: %d chunks, %.1f s" % (filename, len(sizes), result["seconds"]))

    def test_one_mib_chunks(self):
        program = self.open_panel()
        result = self.send(program, "Panel-1.2.AppImage",
                           "chunkSizes(%d, %d, 0)" % (INSTALLER_SIZE, MIB), INSTALLER_SIZE)
        self.assertEqual(len(result["sizes"]), 256)
        self.check(program, "Panel-1.2.AppImage", result, INSTALLER_SIZE)

    def test_random_chunks(self):
        program = self.open_panel()
        result = self.send(program, "panel_1.2_amd64.deb",
                           "chunkSizes(%d, 0, 7)" % INSTALLER_SIZE, INSTALLER_SIZE)
        sizes = result["sizes"]
        self.assertTrue(all(n % 3 == 0 for n in sizes[:-1]))
        self.assertGreater(len(set(sizes)), 100)
        self.assertLess(min(sizes), 4096)
        self.check(program, "panel_1.2_amd64.deb", result, INSTALLER_SIZE)

    def test_without_total(self):
        program = self.open_panel()
        result = self.send(program, "Setup.exe",
                           "chunkSizes(%d, 0, 11)" % INSTALLER_SIZE, None)
        self.check(program, "Setup.exe", result, None)


class PageMistakesTest(UpdateCase):
    """A few of the names and pieces a page can get wrong (the native unit tests hold the full
    tables): each is answered with its message, and the download in progress carries on."""

    def run_calls(self, program, calls):
        """Runs [cmd, args] pairs in order; returns their answers and the events they caused."""
        return self.run_js(program, """
  await listening;
  const calls = %s;
  const first = progressEvents.length;
  const answers = [];
  for (const [cmd, args] of calls) answers.push(await call(cmd, args));
  const chunks = answers.filter((a, i) => calls[i][0] === "orvel_update_chunk" && a.ok).length;
  return {answers, events: await eventsFrom(first, chunks)};""" % json.dumps(calls))

    def test_names(self):
        program = self.open_panel()
        result = self.run_calls(program, [
            ["orvel_update_begin", {"filename": "C:\\Users\\me\\Downloads\\Panel Setup (2).exe"}],
            ["orvel_update_begin", {"filename": "x.tar.gz"}],
            ["orvel_update_begin", {"filename": ""}],
            ["orvel_update_chunk", {"data": "QUJD"}],
        ])
        path = self.download_path(program, "PanelSetup2.exe")
        self.assertTrue(path.endswith("/orvel-update/PanelSetup2.exe"))
        self.assertEqual(result["answers"], [
            {"ok": True, "value": path},
            {"ok": False, "value": "unsupported installer kind"},
            {"ok": False, "value": "bad installer name"},
            # The refused names left the first download in place.
            {"ok": True, "value": 3},
        ])
        with open(path, "rb") as f:
            self.assertEqual(f.read(), b"ABC")
        self.assertEqual(os.listdir(os.path.dirname(path)), ["PanelSetup2.exe"])

    def test_decoding(self):
        program = self.open_panel()
        result = self.run_calls(program, [
            ["orvel_update_begin", {"filename": "panel.deb"}],
            ["orvel_update_chunk", {"data": "QUJD"}],
            ["orvel_update_chunk", {"data": "QQ-A"}],
            ["orvel_update_chunk", {"data": ""}],
            ["orvel_update_chunk", {"data": "QQ"}],
        ])
        self.assertEqual(result["answers"][1:], [
            {"ok": True, "value": 3},
            {"ok": False, "value": "bad base64"},
            {"ok": True, "value": 3},
            {"ok": True, "value": 4},
        ])
        # One event per accepted chunk, the empty one included; none for the refused one.
        self.assertEqual(result["events"], [[3, 0, -1], [3, 0, -1], [4, 0, -1]])
        with open(self.download_path(program, "panel.deb"), "rb") as f:
            self.assertEqual(f.read(), b"ABCA")


if __name__ == "__main__":
    unittest.main()
