"""The finished installer handed over through the real window: an AppImage is made executable,
started and outlives the program, which ends with status 0 about 900 ms after the answer; a
program that cannot be started is answered with the system's text and nothing ends; a package
goes to xdg-open, a stand-in first on PATH that records its arguments."""

import base64
import os
import signal
import stat
import unittest

from harness import wait_until
from fixtures.update.panel import ExitWatch, UpdateCase, fixture_text

INSTALLER = fixture_text("Panel-1.2.AppImage").encode()
EXIT_DELAY = 0.9
# The page's report of an answer reaches the harness some milliseconds after the answer itself,
# so the gap measured from it to the exit is a little shorter than the program's delay.
REPORT_SLACK = 0.15


def started_at(pid):
    """When process pid was started, on CLOCK_BOOTTIME (to the kernel's clock tick)."""
    with open("/proc/%d/stat" % pid) as f:
        ticks = int(f.read().rsplit(")", 1)[1].split()[19])
    return ticks / os.sysconf("SC_CLK_TCK")


def process_args(pid):
    """The arguments of a live, not yet reaped process; None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                return None
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().decode().split("\0")[:-1]
    except FileNotFoundError:
        return None


def end_process(pid):
    """Ends the installer and what it started: it leads a group of its own."""
    try:
        os.killpg(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class HandOffCase(UpdateCase):
    def deliver(self, program, filename, installer=INSTALLER):
        """Begins filename and sends the installer (by default the stand-in) in one chunk;
        returns its path."""
        path = self.download_path(program, filename)
        # In a session of its own, each installer outlives the program's process group, which
        # the harness ends: the test ends them.
        self.addCleanup(self.end_installers, program)
        self.assertEqual(self.call(program, "orvel_update_begin",
                                   {"filename": filename, "total": len(installer)}),
                         {"ok": True, "value": path})
        self.assertEqual(self.call(program, "orvel_update_chunk",
                                   {"data": base64.b64encode(installer).decode()}),
                         {"ok": True, "value": len(installer)})
        return path

    def end_installers(self, program):
        try:
            with open(os.path.join(self.tmpdir(program), "installer-runs")) as f:
                pids = [int(line.split()[0]) for line in f if line.strip()]
        except FileNotFoundError:
            return
        for pid in pids:
            end_process(pid)

    def installer_runs(self, program, count):
        """[(pid, [arguments])] of the stand-in installer's runs, once there are count."""
        log = os.path.join(self.tmpdir(program), "installer-runs")

        def runs():
            try:
                with open(log) as f:
                    lines = [line.split() for line in f if line.endswith("\n")]
            except FileNotFoundError:
                return None
            return lines if len(lines) >= count else None
        lines = wait_until(runs, what="%d runs of the installer" % count)
        for line in lines:
            self.assertEqual(int(line[1]), len(line) - 2)
        return [(int(line[0]), line[2:]) for line in lines]

    def assertKeepsRunning(self, program):
        """The program still answers well after the exit delay, then ends with 0 on close."""
        self.assertEqual(self.run_js(program, """
  await new Promise((resolve) => setTimeout(resolve, %d));
  return (await call("orvel_update_chunk", {data: ""})).ok;""" % (EXIT_DELAY * 1000 + 600)), True)
        self.assertIsNone(program.returncode)
        self.window_of(program).close()
        self.assertEqual(program.wait(), 0, program.stderr)


class AppImageTest(HandOffCase):
    def test_started_and_outlives_the_program(self):
        program = self.open_panel()
        path = self.deliver(program, "Panel-1.2.AppImage")
        exited = ExitWatch(program)
        answer = self.script_report(program, 'return await call("orvel_update_install");')
        self.assertEqual(answer["value"], {"ok": True, "value": path})

        self.assertEqual(exited.wait(), 0, program.stderr)
        gap = exited.time - answer["_time"]
        self.assertGreaterEqual(gap, EXIT_DELAY - REPORT_SLACK)
        self.assertLess(gap, EXIT_DELAY + 2)
        print("\nexit %.0f ms after the answer arrived" % (gap * 1000))

        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o755)
        [(pid, arguments)] = self.installer_runs(program, 1)
        self.assertEqual(arguments, [])
        # Measured from the installer's start, which comes just before the answer, the delay
        # shows to the clock tick.
        since_start = exited.boot_time - started_at(pid)
        self.assertGreaterEqual(since_start, EXIT_DELAY - 0.02)
        self.assertLess(since_start, EXIT_DELAY + 1)
        print("exit %.0f ms after the installer started" % (since_start * 1000))
        # The script's interpreter runs it by its path; it is still going after the program
        # ended, with its output on the null device and the program's working directory.
        self.assertEqual(process_args(pid), ["/bin/sh", path])
        for fd in (1, 2):
            self.assertEqual(os.readlink("/proc/%d/fd/%d" % (pid, fd)), "/dev/null")
        self.assertEqual(os.readlink("/proc/%d/cwd" % pid), program.home.home)

    def test_two_installs_at_once_start_one_installer(self):
        program = self.open_panel()
        path = self.deliver(program, "Panel-1.2.AppImage")
        exited = ExitWatch(program)
        answers = self.script_report(program, """
  return await Promise.all([call("orvel_update_install"), call("orvel_update_install")]);""")
        self.assertEqual(sorted(answers["value"], key=lambda a: a["ok"]),
                         [{"ok": False, "value": "an install is already under way"},
                          {"ok": True, "value": path}])
        self.assertEqual(exited.wait(), 0, program.stderr)
        self.assertGreaterEqual(exited.time - answers["_time"], EXIT_DELAY - REPORT_SLACK)
        [(pid, arguments)] = self.installer_runs(program, 1)
        self.assertEqual(arguments, [])
        self.assertEqual(program.stderr.count("starting installer: "), 1, program.stderr)
        self.assertIn("starting installer: program %s, file %s, kind appimage\n" % (path, path),
                      program.stderr)


    def test_a_thousand_installs_at_once_cost_no_threads(self):
        # xdg-open fails at once, so the program stays and its threads can be counted after.
        stand_ins = self.stand_ins()
        stand_ins.add("xdg-open", status=3)
        program = self.open_panel(path_prepend=[stand_ins.dir])
        path = self.deliver(program, "panel_1.2_amd64.deb")
        threads_before = len(os.listdir("/proc/%d/task" % program.pid))
        answers = self.run_js(program, """
  const answers = await Promise.all(
      Array.from({length: 1000}, () => call("orvel_update_install")));
  const counts = {};
  for (const a of answers) counts[a.value] = (counts[a.value] || 0) + 1;
  return counts;""")
        self.assertEqual(answers, {path: 1, "an install is already under way": 999})
        # The engine's and the channel's worker pools come and go by a few; a thread per call
        # would be hundreds.
        self.assertLessEqual(len(os.listdir("/proc/%d/task" % program.pid)), threads_before + 10)
        self.assertEqual(len(stand_ins.calls("xdg-open")), 1)
        self.assertKeepsRunning(program)


class TerminalGoneTest(HandOffCase):
    def test_the_installer_outlives_signals_to_the_programs_group(self):
        # ^C (SIGINT) and a closed terminal (SIGHUP) go to the program's whole process group,
        # right after the hand-off: the installer, in a session of its own, works on.
        installer = (b"#!/bin/sh\n"
                     b"printf '%s 0\\n' \"$$\" >> \"$TMPDIR/installer-runs\"\n"
                     b"sleep 2\n"
                     b": > \"$TMPDIR/installer-finished\"\n")
        for signal_ in (signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal_.name):
                program = self.open_panel()
                path = self.deliver(program, "Panel-1.2.AppImage", installer)
                answer = self.call(program, "orvel_update_install")
                self.assertEqual(answer, {"ok": True, "value": path})
                [(pid, _)] = self.installer_runs(program, 1)
                self.assertNotEqual(os.getsid(pid), os.getsid(program.pid))
                os.killpg(program.pid, signal_)
                program.wait(10)
                finished = os.path.join(self.tmpdir(program), "installer-finished")
                wait_until(lambda: os.path.exists(finished), 10, what="the installer to finish")


class NotStartedTest(HandOffCase):
    def test_exe_without_execute_permission(self):
        program = self.open_panel()
        path = self.deliver(program, "Setup.EXE")
        self.assertEqual(self.call(program, "orvel_update_install"),
                         {"ok": False, "value": "failed to start %s: Permission denied "
                                                "(os error 13)" % path})
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode) & 0o111, 0)
        self.assertKeepsRunning(program)
        self.assertFalse(os.path.exists(os.path.join(self.tmpdir(program), "installer-runs")))

    def test_package_without_xdg_open(self):
        empty = self.stand_ins()
        program = self.open_panel(env={"PATH": empty.dir})
        self.deliver(program, "panel_1.2_amd64.deb")
        self.assertEqual(self.call(program, "orvel_update_install"),
                         {"ok": False, "value": "xdg-open is not installed"})
        self.assertKeepsRunning(program)


class PackageTest(HandOffCase):
    def test_package_goes_to_xdg_open(self):
        stand_ins = self.stand_ins()
        stand_ins.add("xdg-open")
        program = self.open_panel(path_prepend=[stand_ins.dir])
        path = self.deliver(program, "panel_1.2_amd64.deb")
        exited = ExitWatch(program)
        answer = self.script_report(program, 'return await call("orvel_update_install");')
        self.assertEqual(answer["value"], {"ok": True, "value": path})
        self.assertEqual(stand_ins.wait_for_call(name="xdg-open")["argv"], [path])
        self.assertEqual(exited.wait(), 0, program.stderr)
        self.assertGreaterEqual(exited.time - answer["_time"], EXIT_DELAY - REPORT_SLACK)
        # The journal's record of what was started.
        self.assertIn("starting installer: program xdg-open, file %s, kind deb\n" % path,
                      program.stderr)



class FailedHandOffTest(HandOffCase):
    def test_a_child_that_failed_at_once_keeps_the_program(self):
        # (case, file name, installer content, xdg-open status, whether the program ends)
        cases = [
            ("xdg-open without a handler", "panel_1.2_amd64.deb", INSTALLER, 3, False),
            ("xdg-open handing over", "panel_1.2_amd64.deb", INSTALLER, 0, True),
            ("AppImage that cannot run", "Panel-1.2.AppImage", b"#!/bin/sh\nexit 127\n", 0,
             False),
            ("AppImage that keeps running", "Panel-1.2.AppImage", INSTALLER, 0, True),
        ]
        for case, filename, installer, xdg_status, ends in cases:
            with self.subTest(case):
                stand_ins = self.stand_ins()
                stand_ins.add("xdg-open", status=xdg_status)
                program = self.open_panel(path_prepend=[stand_ins.dir])
                path = self.deliver(program, filename, installer)
                exited = ExitWatch(program)
                # The answer is the path as ever; only whether the program ends depends on how
                # the child did.
                self.assertEqual(self.call(program, "orvel_update_install"),
                                 {"ok": True, "value": path})
                if ends:
                    self.assertEqual(exited.wait(), 0, program.stderr)
                else:
                    self.assertKeepsRunning(program)

    def test_a_later_install_may_try_again(self):
        stand_ins = self.stand_ins()
        stand_ins.add("xdg-open", status=4)
        program = self.open_panel(path_prepend=[stand_ins.dir])
        path = self.deliver(program, "panel_1.2_amd64.deb")
        self.assertEqual(self.call(program, "orvel_update_install"), {"ok": True, "value": path})
        self.assertEqual(self.run_js(program, """
  await new Promise((resolve) => setTimeout(resolve, %d));
  return (await call("orvel_update_install")).value;""" % (EXIT_DELAY * 1000 + 600)), path)
        # The answer comes as the child is started, not once it has run.
        wait_until(lambda: len(stand_ins.calls("xdg-open")) == 2, 10, what="the second try")
        self.assertIsNone(program.returncode)


if __name__ == "__main__":
    unittest.main()
