#!/usr/bin/python3
"""Idle benchmark: what an idle panel window costs, the shell against a bare WebKitGTK window
(bench/startup/bare_webkit.c) on the same still page, measured in the same run.

Both programs run at the same time, each on a display of its own. Shown and then minimized, it
waits for the page's load event and --settle seconds (default 60; 10 after minimizing), then
counts over --seconds (default 120) the CPU time (user + system) and the wake-ups (voluntary and
involuntary context switches of every thread) of each program and all of its web and network
processes; --rounds (default 3) fresh launches are summed. Prints ms of CPU per second and wake-ups per second, and the ratios
shell/bare. Goal: at most 1.2 for both, shown and minimized.

    bench/idle/run.py [--seconds S] [--settle S] [--rounds N] [--build-dir DIR]
"""

import argparse
import contextlib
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
# After minimizing, what the window's unmapping sets off is over within this many seconds.
MINIMIZED_SETTLE = 10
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


def measure(programs, servers, seconds, settle):
    """Runs every program of `programs` ({name: (executable, args)}) at the same time, each on
    a display of its own, so that whatever else the machine does falls on all of them alike.
    Returns {name: {state: (CPU seconds, switches)}} over `seconds` in each state."""
    with contextlib.ExitStack() as stack:
        running = {}
        seen = len(servers.reports)
        for name, (executable, args) in programs.items():
            display = stack.enter_context(Display())
            running[name] = (Program(executable, args, home=Home(), display=display,
                                     servers=servers), display)
            stack.callback(running[name][0].kill)
        deadline = time.monotonic() + 60
        while sum(r.get("beacon") == "load" for r in servers.reports[seen:]) < len(running):
            for name, (program, _) in running.items():
                if time.monotonic() > deadline or program.returncode is not None:
                    raise RuntimeError("%s did not load the page:\n%s" % (name, program.stderr))
            time.sleep(0.05)
        windows = {name: find_window(display, pid=program.pid)
                   for name, (program, display) in running.items()}
        results = {name: {} for name in running}
        for state in ("shown", "minimized"):
            if state == "minimized":
                for name, (_, display) in running.items():
                    subprocess.run(["xdotool", "windowminimize", "--sync", str(windows[name].id)],
                                   env=display.env(), check=True)
            time.sleep(settle if state == "shown" else MINIMIZED_SETTLE)
            before = {name: usage(program.pid) for name, (program, _) in running.items()}
            time.sleep(seconds)
            for name, (program, _) in running.items():
                results[name][state] = spent(before[name], usage(program.pid))
        return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--seconds", type=float, default=120)
    # The engine's collector runs once some tens of seconds after a load that allocated enough
    # (the page side's scripts in every frame do): part of the load's cost, not the idle
    # window's, and over by a minute.
    parser.add_argument("--settle", type=float, default=60)
    parser.add_argument("--rounds", type=int, default=3)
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
    # Summed over rounds of fresh launches: an idle web process wakes for its engine's own
    # timers (a collection, a memory check), which fall into a window of two minutes or not.
    totals = {name: {state: (0, 0) for state in ("shown", "minimized")} for name in programs}
    with Servers() as servers:
        servers.page(PANEL_URL, html(PAGE))
        for _ in range(options.rounds):
            for name, states in measure(programs, servers, options.seconds,
                                        options.settle).items():
                for state, (cpu, switches) in states.items():
                    total_cpu, total_switches = totals[name][state]
                    totals[name][state] = (total_cpu + cpu, total_switches + switches)
    span = options.seconds * options.rounds
    results = {name: {state: (cpu * 1000 / span, switches / span)
                      for state, (cpu, switches) in states.items()}
               for name, states in totals.items()}
    failed = False
    for state in ("shown", "minimized"):
        (shell_cpu, shell_wake) = results["shell"][state]
        (bare_cpu, bare_wake) = results["bare"][state]
        # A floor of one tick's worth keeps a ratio over two near-zero figures meaningful.
        floor_cpu, floor_wake = 1000 / TICKS / span, 1 / span
        cpu_ratio = max(shell_cpu, floor_cpu) / max(bare_cpu, floor_cpu)
        wake_ratio = max(shell_wake, floor_wake) / max(bare_wake, floor_wake)
        print("%-9s CPU %.2f vs %.2f ms/s (x%.2f)   wake-ups %.1f vs %.1f /s (x%.2f)"
              % (state, shell_cpu, bare_cpu, cpu_ratio, shell_wake, bare_wake, wake_ratio))
        failed |= cpu_ratio > GOAL or wake_ratio > GOAL
    print("goal: at most x%.1f for both: %s" % (GOAL, "missed" if failed else "met"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
