#!/usr/bin/python3
"""Start-up benchmark: the shell against a bare WebKitGTK window on the same page.

Runs the programs in turns (N rounds, the order alternating), each run with a fresh home, and
measures for every run
  - the time from starting the process to the page's load event and to its first painted frame
    (two requestAnimationFrame callbacks after the load event), both beaconed by the page to the
    harness's server,
  - the process tree's memory one settle period after the first frame: the sum of the PSS of the
    process and all of its web and network processes, and the sum of their RSS high-water marks
    (VmHWM, sampled while it runs).

With --cold (needs root) every round runs each program twice: first with the page cache dropped
just before (sync; echo 3 > /proc/sys/vm/drop_caches), as on the first start after a boot, then
again at once, warm. Without it every run is warm.

Prints the medians and the ratios shell/bare. Goals: cold first frame at most 0.75 of the bare
program's; warm first frame and PSS at most 1.0.

    bench/startup/run.py [--runs N] [--cold [--slow-disk MB_PER_S:IOPS]]
                         [--home new|returning|kept] [--build-dir DIR]
                         [--program NAME=PATH ...]

--slow-disk MB_PER_S:IOPS (needs root, with --cold) runs the programs in a block-I/O control group
that limits reads from the disk holding the engine's libraries, as on an old spinning disk (for
instance 40:150); the page cache itself stays as fast as ever, so warm runs are not slowed.

--home says whose start is measured: "new" (the default) gives every run a fresh home, as for a
new user; "returning" gives every run fresh data and configuration directories but keeps each
program's cache directory (XDG_CACHE_HOME) from its earlier runs, as on the first start of a
morning; "kept" keeps the whole home of each program. --program adds another
program to the same interleaving (for instance the shell built from an earlier commit, to see what
a change bought); it is compared against the bare program like the shell.
"""

import argparse
import signal
import contextlib
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

from harness import BEACON_URL, Display, Home, Program, Servers, html  # noqa: E402

PANEL_URL = "https://panel.orvel.example/app/whiteboard?standalone=1"
PAGE = """<!doctype html><title>bench</title><p>whiteboard</p><script>
function beacon(name) { fetch(%r + "?name=" + name); }
addEventListener("load", () => {
  beacon("load");
  // The callback of the second frame runs once the first frame after the load has been made.
  requestAnimationFrame(() => requestAnimationFrame(() => beacon("frame")));
});
</script>""" % BEACON_URL
GOALS = {("frame", "cold"): 0.75, ("frame", "warm"): 1.0, ("pss", "warm"): 1.0}
TIMEOUT = 60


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


def field_kib(path, name):
    try:
        with open(path) as f:
            for line in f:
                if line.startswith(name):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def engine_library(program):
    """The engine's library as the loader resolves it for `program`: its disk is the one to slow."""
    out = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if "libwebkit2gtk" in line and "=> /" in line:
            return line.split("=> ", 1)[1].split(" (", 1)[0]
    sys.exit("cannot tell where the engine's library of %s is" % program)


class SlowDisk:
    """A block-I/O control group that limits reads from one disk; the bench moves itself into it
    while it measures, so the programs it starts are limited from their first read."""

    NAME = "orvel-startup-bench-%d" % os.getpid()

    def __init__(self, spec, path):
        try:
            self.rate, self.iops = (int(part) for part in spec.split(":"))
        except ValueError:
            sys.exit("--slow-disk wants MB_PER_S:IOPS, as in 40:150: %r" % spec)
        device = os.stat(path).st_dev
        disk = "/sys/dev/block/%d:%d" % (os.major(device), os.minor(device))
        if os.path.exists(os.path.join(disk, "partition")):  # the limit is set on the disk
            disk = os.path.dirname(os.path.realpath(disk))
        with open(os.path.join(disk, "dev")) as f:
            self.device = f.read().strip()
        self.root = None
        for root, v1 in (("/sys/fs/cgroup/blkio", True), ("/sys/fs/cgroup", False)):
            if os.path.exists(os.path.join(root, "blkio.throttle.read_bps_device" if v1
                                           else "cgroup.subtree_control")):
                self.root, self.v1 = root, v1
                break
        if self.root is None:
            sys.exit("--slow-disk needs the block-I/O controller of cgroup v1 or v2")
        self.group = os.path.join(self.root, self.NAME)

    def _write(self, name, text):
        with open(os.path.join(self.group, name), "w") as f:
            f.write(text)

    def __enter__(self):
        os.mkdir(self.group)
        if self.v1:
            self._write("blkio.throttle.read_bps_device", "%s %d" % (self.device,
                                                                     self.rate * 10**6))
            self._write("blkio.throttle.read_iops_device", "%s %d" % (self.device, self.iops))
        else:
            with open(os.path.join(self.root, "cgroup.subtree_control"), "w") as f:
                f.write("+io")
            self._write("io.max", "%s rbps=%d riops=%d" % (self.device, self.rate * 10**6,
                                                           self.iops))
        self._write("cgroup.procs", str(os.getpid()))
        return self

    def __exit__(self, *exc):
        with open(os.path.join(self.root, "cgroup.procs"), "w") as f:
            f.write(str(os.getpid()))
        os.rmdir(self.group)  # every run's processes have been ended by then


def kill_leftovers(home):
    """Ends what a run left behind outside its process group: without a session bus GLib starts
    one (dbus-launch), and that daemon leaves the group. Such processes carry the run's HOME."""
    marker = b"\0HOME=" + home.home.encode() + b"\0"
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % entry, "rb") as f:
                environ = b"\0" + f.read()
            if marker in environ:
                os.kill(int(entry), signal.SIGKILL)
        except OSError:
            pass


def one_run(executable, args, display, servers, settle, home, env):
    """Returns (seconds to load, seconds to first frame, PSS KiB, peak RSS KiB)."""
    peaks = {}
    program = Program(executable, args, home=home, display=display, servers=servers, env=env)
    try:
        seen = len(servers.reports)
        times = {}
        settle_until = None
        while settle_until is None or time.monotonic() < settle_until:
            for pid in group_members(program.pid):
                peaks[pid] = max(peaks.get(pid, 0), field_kib("/proc/%d/status" % pid, "VmHWM:"))
            for report in servers.reports[seen:]:
                name = report.get("beacon")
                if name in ("load", "frame") and name not in times:
                    times[name] = report["_time"] - program.started
            if settle_until is None and "frame" in times:
                settle_until = time.monotonic() + settle
            if program.returncode is not None:
                raise RuntimeError("%s ended early (%s):\n%s"
                                   % (executable, program.returncode, program.stderr))
            if time.monotonic() - program.started > TIMEOUT:
                raise RuntimeError("%s did not paint the page within %ss" % (executable, TIMEOUT))
            time.sleep(0.01)
        pss = sum(field_kib("/proc/%d/smaps_rollup" % pid, "Pss:")
                  for pid in group_members(program.pid))
        return times["load"], times["frame"], pss, sum(peaks.values())
    finally:
        program.kill()
        kill_leftovers(home)


def median_of(runs, index):
    return statistics.median(run[index] for run in runs)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--cold", action="store_true",
                        help="drop the page cache before every run (root), then repeat it warm")
    parser.add_argument("--slow-disk", metavar="MB_PER_S:IOPS",
                        help="limit reads from the disk of the engine's libraries (root)")
    parser.add_argument("--home", choices=("new", "returning", "kept"), default="new",
                        help="fresh homes, kept cache directories, or kept homes")
    parser.add_argument("--build-dir", default=os.environ.get("ORVEL_BUILD_DIR") or
                        os.path.join(HERE, "..", "..", "build"))
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds after the first frame before the memory is read")
    parser.add_argument("--program", action="append", default=[], metavar="NAME=PATH",
                        help="another shell build to run in the same interleaving")
    options = parser.parse_args()
    programs = {
        "shell": (os.path.join(options.build_dir, "orvel-whiteboard-testing"), []),
        "bare": (os.path.join(options.build_dir, "bench", "bare_webkit"), [PANEL_URL]),
    }
    for extra in options.program:
        name, sep, path = extra.partition("=")
        if not sep or not name or name in programs:
            sys.exit("--program wants NAME=PATH with a new name: %r" % extra)
        programs[name] = (os.path.abspath(path), [])
    for name, (path, _) in programs.items():
        if not os.access(path, os.X_OK):
            sys.exit("%s program not built: %s" % (name, path))
    if options.cold and os.geteuid() != 0:
        sys.exit("--cold drops the page cache, which needs root")
    temperatures = ("cold", "warm") if options.cold else ("warm",)
    if options.slow_disk and not options.cold:
        sys.exit("--slow-disk only means something with --cold")
    slow = SlowDisk(options.slow_disk, engine_library(programs["bare"][0])) \
        if options.slow_disk else contextlib.nullcontext()

    results = {(name, t): [] for name in programs for t in temperatures}
    kept = {name: Home() for name in programs} if options.home != "new" else {}
    try:
        with Display() as display, Servers() as servers:
            servers.page(PANEL_URL, html(PAGE))

            def run(name, temperature, settle):
                home = kept[name] if options.home == "kept" else Home()
                env = {"XDG_CACHE_HOME": kept[name].cache} if options.home == "returning" else {}
                try:
                    if temperature == "cold":
                        drop_caches()
                    return one_run(*programs[name], display, servers, settle, home, env)
                finally:
                    if options.home != "kept":
                        home.remove()

            for name in programs:  # the harness, the file cache and kept homes get ready
                run(name, "warm", 0)
            names = list(programs)
            with slow:
                for i in range(options.runs):
                    order = names[i % len(names):] + names[:i % len(names)]
                    for name in order:
                        for temperature in temperatures:
                            result = run(name, temperature, options.settle)
                            results[(name, temperature)].append(result)
                            print("run %d %-8s %s  load %7.1f ms  frame %7.1f ms  PSS %6.1f MiB"
                                  "  peak RSS %6.1f MiB"
                                  % (i + 1, name, temperature, result[0] * 1000,
                                     result[1] * 1000, result[2] / 1024, result[3] / 1024),
                                  flush=True)
    finally:
        for home in kept.values():
            home.remove()

    print()
    rows = [("load", 0, 1000, "ms"), ("frame", 1, 1000, "ms"), ("pss", 2, 1 / 1024, "MiB"),
            ("peak", 3, 1 / 1024, "MiB")]
    others = [name for name in programs if name != "bare"]
    print("%-12s %12s" % ("median", "bare") + "".join("%12s %7s" % (n, "ratio") for n in others)
          + "   goal")
    missed = []
    for temperature in temperatures:
        for row, index, scale, unit in rows:
            base = median_of(results[("bare", temperature)], index)
            line = "%-12s %9.1f %-3s" % (row + ", " + temperature, base * scale, unit)
            goal = GOALS.get((row, temperature))
            for name in others:
                value = median_of(results[(name, temperature)], index)
                ratio = value / base
                line += "%9.1f %-3s %6.3f" % (value * scale, unit, ratio)
                if name == "shell" and goal is not None and ratio > goal:
                    missed.append("%s %s" % (row, temperature))
            print(line + ("   <= %.2f" % goal if goal is not None else ""))
    checked = [g for g in GOALS if g[1] in temperatures]
    if missed:
        print("goal missed:", ", ".join(missed))
    else:
        print("goal met (%s)" % ", ".join("%s %s" % g for g in checked))


if __name__ == "__main__":
    main()
