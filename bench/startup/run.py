#!/usr/bin/python3
"""Start-up benchmark: the shell against a bare WebKitGTK window on the same page.

Runs the two programs in turns (N runs each, each with a fresh home), and measures for every run
  - the time from starting the process to the page's load event (a beacon the page sends to the
    harness's server), and
  - the peak memory: the sum of the RSS high-water marks (VmHWM) of the process and all of its
    web and network processes, sampled while it runs.
Prints the medians and the ratios shell/bare; the goal is a ratio of at most 1.05 for both.

    bench/startup/run.py [--runs N] [--build-dir DIR]
"""

import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

from harness import BEACON_URL, Display, Home, Program, Servers, html  # noqa: E402

PANEL_URL = "https://panel.orvel.example/app/whiteboard?standalone=1"
PAGE = """<!doctype html><title>bench</title><p>whiteboard</p><script>
addEventListener("load", () => fetch(%r + "?name=load"));
</script>""" % BEACON_URL
GOAL = 1.05


def group_members(pgid):
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == pgid:  # field 5 of stat: the process group
            pids.append(int(entry))
    return pids


def hwm_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def one_run(executable, args, display, servers, settle):
    home = Home()
    peaks = {}
    program = Program(executable, args, home=home, display=display, servers=servers)
    try:
        seen = len(servers.reports)
        loaded_at = None
        while True:
            for pid in group_members(program.pid):
                peaks[pid] = max(peaks.get(pid, 0), hwm_kib(pid))
            if loaded_at is None:
                beacons = [r for r in servers.reports[seen:] if r.get("beacon") == "load"]
                if beacons:
                    loaded_at = beacons[0]["_time"]
                    settle_until = time.monotonic() + settle
            elif time.monotonic() >= settle_until:
                break
            if program.returncode is not None:
                raise RuntimeError("%s ended early (%s):\n%s"
                                   % (executable, program.returncode, program.stderr))
            if time.monotonic() - program.started > 60:
                raise RuntimeError("%s did not load the page within 60s" % executable)
            time.sleep(0.01)
        return loaded_at - program.started, sum(peaks.values())
    finally:
        program.kill()
        home.remove()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--build-dir", default=os.environ.get("ORVEL_BUILD_DIR") or
                        os.path.join(HERE, "..", "..", "build"))
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds of sampling after the load event")
    options = parser.parse_args()
    programs = {
        "shell": (os.path.join(options.build_dir, "orvel-whiteboard-testing"), []),
        "bare": (os.path.join(options.build_dir, "bench", "bare_webkit"), [PANEL_URL]),
    }
    for name, (path, _) in programs.items():
        if not os.access(path, os.X_OK):
            sys.exit("%s program not built: %s" % (name, path))

    results = {name: [] for name in programs}
    with Display() as display, Servers() as servers:
        servers.page(PANEL_URL, html(PAGE))
        one_run(*programs["bare"], display, servers, 0)  # warm the file cache for both
        for i in range(options.runs):
            for name in (("shell", "bare") if i % 2 == 0 else ("bare", "shell")):
                seconds, kib = one_run(*programs[name], display, servers, options.settle)
                results[name].append((seconds, kib))
                print("run %d %-5s %7.1f ms %8.1f MiB" % (i + 1, name, seconds * 1000,
                                                          kib / 1024), flush=True)

    medians = {name: (statistics.median(s for s, _ in runs), statistics.median(k for _, k in runs))
               for name, runs in results.items()}
    print()
    print("%-6s %12s %12s" % ("", "load (ms)", "peak (MiB)"))
    for name, (seconds, kib) in medians.items():
        print("%-6s %12.1f %12.1f" % (name, seconds * 1000, kib / 1024))
    time_ratio = medians["shell"][0] / medians["bare"][0]
    memory_ratio = medians["shell"][1] / medians["bare"][1]
    print("ratio  %12.3f %12.3f   (shell/bare, goal <= %.2f)" % (time_ratio, memory_ratio, GOAL))
    print("goal", "met" if max(time_ratio, memory_ratio) <= GOAL else "missed")


if __name__ == "__main__":
    main()
