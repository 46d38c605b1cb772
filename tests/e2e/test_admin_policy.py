"""The administrator's policy file, placed where the test build reads it instead of /etc: with
"DisableSelfUpdate" the panel's update commands are refused with the administrator's text; a
file that others than root could have written, or that is malformed, is ignored with one line on
stderr and updates work."""

import json
import os
import shutil
import tempfile
import unittest

from fixtures.update.panel import UpdateCase

REFUSAL = "updates are managed by the administrator"
NOBODY = 65534


class AdminPolicyTest(UpdateCase):
    def policy(self, text, mode=0o644, owner=0):
        """A system configuration folder holding the policy file; the launch environment that
        points the program at it."""
        etc = tempfile.mkdtemp(prefix="e2e-etc-")
        self.addCleanup(shutil.rmtree, etc, True)
        os.chmod(etc, 0o755)
        folder = os.path.join(etc, "orvel-whiteboard")
        os.mkdir(folder, 0o755)
        self.policy_file = os.path.join(folder, "policies.json")
        with open(self.policy_file, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(self.policy_file, mode)
        os.chown(self.policy_file, owner, owner)
        return {"PLATFORM_TEST_SYSCONFDIR": etc}

    def policy_lines(self, program):
        return [line for line in program.stderr.splitlines() if "administrator policy" in line]

    def test_disabled_self_update_refuses_the_three_commands(self):
        program = self.open_panel(env=self.policy(json.dumps({"DisableSelfUpdate": True})))
        for cmd, args in (("orvel_update_begin", {"filename": "panel_1.2_amd64.deb", "total": 3}),
                          ("orvel_update_chunk", {"data": "QUJD"}),
                          ("orvel_update_install", None)):
            with self.subTest(cmd):
                self.assertEqual(self.call(program, cmd, args), {"ok": False, "value": REFUSAL})
        self.assertFalse(os.path.exists(os.path.join(self.tmpdir(program), "orvel-update")))
        self.assertEqual(self.policy_lines(program), [])

    def test_a_file_not_taken_is_named_once_and_updates_work(self):
        disabling = json.dumps({"DisableSelfUpdate": True})
        cases = [
            ("group-writable", (disabling, 0o664), "is writable by others than its "
             "owner (mode 0664)"),
            ("world-writable", (disabling, 0o646), "is writable by others than its "
             "owner (mode 0646)"),
            ("not root's", (disabling, 0o644, NOBODY),
             "is owned by uid %d, not by root" % NOBODY),
            ("malformed", ('{"DisableSelfUpdate": true,}', 0o644),
             "not JSON: parse error at line 1, column 28: syntax error while parsing object key "
             "- unexpected '}'; expected string literal"),
        ]
        for name, args, reason in cases:
            with self.subTest(name):
                program = self.open_panel(env=self.policy(*args))
                self.assertEqual(self.call(program, "orvel_update_begin",
                                           {"filename": "panel_1.2_amd64.deb", "total": 3}),
                                 {"ok": True, "value": self.download_path(program,
                                                                          "panel_1.2_amd64.deb")})
                self.assertEqual(self.call(program, "orvel_update_chunk", {"data": "QUJD"}),
                                 {"ok": True, "value": 3})
                self.assertEqual(self.policy_lines(program), [
                    "orvel-whiteboard: administrator policy %s ignored: %s"
                    % (self.policy_file, reason)])
                program.kill()


if __name__ == "__main__":
    unittest.main()
