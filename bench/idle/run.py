#!/usr/bin/python3
"""Idle benchmark: what an idle panel window costs, the shell against a bare WebKitGTK window
(bench/startup/bare_webkit.c) on the same still page, measured in the same run.

For each program, shown and then minimized, it waits for the page's load event and a settle
period, then counts over --seconds (default 120) the CPU time (user + system) and the wake-ups
(voluntary and involuntary context switches of every thread) of the program and all of its web
and network processes. Prints ms of CPU per second and wake-ups per second, and the ratios
shell/bare. Goal: at most 1.2 for both, shown and minimized.

    bench/idle/run.py [--seconds S] [--settle S] [--build-dir DIR]
"""

import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

from harness import BEACON_URL, Display, Home, Program, Servers, find_window, html  # noqa: E402

PANEL_URL = "https://panel.orvel.example/app/whiteboard?standalone=1"
PAGE = ("<!doctype html><title>idle</title><p>whiteboard</p><script>"
        "addEventListener('load', () => fetch(%r + '?name=load'));</script>" % BEACON_URL)
GOAL = 1.2
TICKS = os.sysconf("SC_CLK_TCK")


def group_members(pgid):
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                if int(fields[2]) == pgid:
                    pids.append(int(entry))
            except (OSError, IndexError):
                pass
    return pids


def usage(pgid):
    """{(pid, thread): (CPU seconds, context switches)} of every thread of the group."""
    found = {}
    for pid in group_members(pgid):
        try:
            for task in os.listdir("/proc/%d/task" % pid):
                with open("/proc/%d/task/%s/stat" % (pid, task)) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                cpu = (int(fields[11]) + int(fields[12])) / TICKS
                switches = 0
                with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                    for line in f:
                        if line.startswith(("voluntary_ctxt_switches",
                                            "nonvoluntary_ctxt_switches")):
                            switches += int(line.split()[1])
                found[(pid, task)] = (cpu, switches)
        except OSError:
            pass
    return found


def spent(before, after):
    """CPU seconds and switches between two samples; a thread that ended in between counts
    what it had at the first, one that started counts from zero."""
    cpu = switches = 0
    for key, (cpu1, sw1) in after.items():
        cpu0, sw0 = before.get(key, (0, 0))
        cpu += cpu1 - cpu0
        switches += sw1 - sw0
    return cpu, switches


def measure(executable, args, display, servers, seconds, settle):
    program = Program(executable, args, home=Home(), display=display, servers=servers)
    try:
        seen = len(servers.reports)
        deadline = time.monotonic() + 60
        while not any(r.get("beacon") == "load" for r in servers.reports[seen:]):
            if time.monotonic() > deadline or program.returncode is not None:
                raise RuntimeError("%s did not load the page:\n%s" % (executable, program.stderr))
            time.sleep(0.05)
        window = find_window(display, pid=program.pid)
        results = {}
        for state in ("shown", "minimized"):
            if state == "minimized":
                subprocess.run(["xdotool", "windowminimize", "--sync", str(window.id)],
                               env=display.env(), check=True)
            time.sleep(settle)
            before = usage(program.pid)
            time.sleep(seconds)
            cpu, switches = spent(before, usage(program.pid))
            results[state] = (cpu * 1000 / seconds, switches / seconds)
        return results
    finally:
        program.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--seconds", type=float, default=120)
    parser.add_argument("--settle", type=float, default=10)
    parser.add_argument("--build-dir", default=os.environ.get("ORVEL_BUILD_DIR") or
                        os.path.join(HERE, "..", "..", "build"))
    options = parser.parse_args()
    programs = {
        "shell": (os.path.join(options.build_dir, "orvel-whiteboard-testing"), []),
        "bare": (os.path.join(options.build_dir, "bench", "bare_webkit"), [PANEL_URL]),
    }
    for name, (path, _) in programs.items():
        if not os.access(path, os.X_OK):
            sys.exit("%s program not built: %s" % (name, path))
    results = {}
    with Display() as display, Servers() as servers:
        servers.page(PANEL_URL, html(PAGE))
        for name, (path, args) in programs.items():
            results[name] = measure(path, args, display, servers, options.seconds,
                                    options.settle)
    failed = False
    for state in ("shown", "minimized"):
        (shell_cpu, shell_wake) = results["shell"][state]
        (bare_cpu, bare_wake) = results["bare"][state]
        # A floor of one tick's worth keeps a ratio over two near-zero figures meaningful.
        floor_cpu, floor_wake = 1000 / TICKS / options.seconds, 1 / options.seconds
        cpu_ratio = max(shell_cpu, floor_cpu) / max(bare_cpu, floor_cpu)
        wake_ratio = max(shell_wake, floor_wake) / max(bare_wake, floor_wake)
        print("%-9s CPU %.2f vs %.2f ms/s (x%.2f)   wake-ups %.1f vs %.1f /s (x%.2f)"
              % (state, shell_cpu, bare_cpu, cpu_ratio, shell_wake, bare_wake, wake_ratio))
        failed |= cpu_ratio > GOAL or wake_ratio > GOAL
    print("goal: at most x%.1f for both: %s" % (GOAL, "missed" if failed else "met"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
