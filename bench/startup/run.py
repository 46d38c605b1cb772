#!/usr/bin/python3
"""Start-up benchmark: the shell against a bare WebKitGTK window on the same page.

Runs the programs in turns (N rounds, the order rotating from round to round) and measures for
every run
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

    bench/startup/run.py [--runs N] [--cold [--own-copies]
                         [--slow-disk MB_PER_S:IOPS[:READ_AHEAD_KIB]]]
                         [--home new|returning|kept] [--build-dir DIR]
                         [--program NAME=PATH ...]

--slow-disk MB_PER_S:IOPS[:READ_AHEAD_KIB] (needs root, with --cold) runs the programs in a
block-I/O control group that limits reads from the disk holding the engine's libraries, as on an
old spinning disk (for instance 40:150:128); the page cache itself stays as fast as ever, so warm
runs are not slowed. The third figure sets the disk's read-ahead window for the measured runs
(128 KiB is the usual default of a spinning disk; virtual disks often have much more, which makes
every page fault read megabytes) and is restored afterwards; it is a setting of the whole
machine. Prints how much each run read from the disk.

--own-copies (needs root, with --cold) makes the cold runs cold for real on a machine where
other programs keep the same libraries mapped (pages that are mapped survive a drop of the page
cache): the bench re-runs itself in a mount namespace of its own, copies every file that the
programs map (found from a warm run of each) and binds each copy over its original there, so
only the measured programs ever map them.

--home says whose start is measured: "new" (the default) gives every run a fresh home, as for a
new user; "returning" gives every run fresh data and configuration directories but keeps each
program's cache directory (XDG_CACHE_HOME) from its earlier runs, as on the first start of a
morning; "kept" keeps the whole home of each program. --program adds another
program to the same interleaving (for instance the shell built from an earlier commit, to see what
a change bought); it is compared against the bare program like the shell.
"""

import argparse
import shutil
import signal
import contextlib
import os
import statistics
import subprocess
import tempfile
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


OWN_COPIES_MARK = "ORVEL_STARTUP_BENCH_OWN_COPIES"


def mapped_files(pgid):
    """The regular files mapped by the processes of group pgid, outside the run's home."""
    files = set()
    for pid in group_members(pgid):
        try:
            with open("/proc/%d/maps" % pid) as f:
                for line in f:
                    fields = line.split(None, 5)
                    if len(fields) == 6 and fields[5].startswith("/"):
                        path = fields[5].rstrip("\n")
                        if not path.endswith(" (deleted)") and os.path.isfile(path):
                            files.add(path)
        except OSError:
            pass
    return files


def own_copies(files, root):
    """Copies files under root and binds each copy over its original (in this mount namespace)."""
    os.makedirs(root)
    for i, path in enumerate(sorted(files)):
        copy = os.path.join(root, "%d-%s" % (i, os.path.basename(path)))
        shutil.copy2(path, copy)
        subprocess.run(["mount", "--bind", copy, path], check=True)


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
            parts = [int(part) for part in spec.split(":")]
            self.rate, self.iops = parts[:2]
            self.read_ahead_kb = parts[2] if len(parts) == 3 else None
            if len(parts) not in (2, 3):
                raise ValueError
        except ValueError:
            sys.exit("--slow-disk wants MB_PER_S:IOPS[:READ_AHEAD_KIB], as in 40:150:128: %r"
                     % spec)
        device = os.stat(path).st_dev
        disk = "/sys/dev/block/%d:%d" % (os.major(device), os.minor(device))
        if os.path.exists(os.path.join(disk, "partition")):  # the limit is set on the disk
            disk = os.path.dirname(os.path.realpath(disk))
        with open(os.path.join(disk, "dev")) as f:
            self.device = f.read().strip()
        self.read_ahead_path = os.path.join(disk, "queue", "read_ahead_kb")
        self.root = None
        for root, v1 in (("/sys/fs/cgroup/blkio", True), ("/sys/fs/cgroup", False)):
            if os.path.exists(os.path.join(root, "blkio.throttle.read_bps_device" if v1
                                           else "cgroup.subtree_control")):
                self.root, self.v1 = root, v1
                break
        if self.root is None:
            sys.exit("--slow-disk needs the block-I/O controller of cgroup v1 or v2")
        self.group = os.path.join(self.root, self.NAME)

    def read_bytes(self):
        """Bytes read from the disk by the group's processes so far."""
        if self.v1:
            path, key = os.path.join(self.group, "blkio.throttle.io_service_bytes"), "Read"
        else:
            path, key = os.path.join(self.group, "io.stat"), "rbytes"
        total = 0
        if not os.path.exists(path):  # not made yet: the runs before the measured ones
            return 0
        with open(path) as f:
            for line in f:
                fields = line.split()
                if self.v1 and len(fields) == 3 and fields[1] == key:
                    total += int(fields[2])
                elif not self.v1 and fields:
                    total += sum(int(f.split("=")[1]) for f in fields[1:]
                                 if f.startswith(key + "="))
        return total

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
        if self.read_ahead_kb is not None:
            with open(self.read_ahead_path) as f:
                self.saved_read_ahead = f.read().strip()
            with open(self.read_ahead_path, "w") as f:
                f.write(str(self.read_ahead_kb))
        return self

    def __exit__(self, *exc):
        if self.read_ahead_kb is not None:
            with open(self.read_ahead_path, "w") as f:
                f.write(self.saved_read_ahead)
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
    parser.add_argument("--slow-disk", metavar="MB_PER_S:IOPS[:READ_AHEAD_KIB]",
                        help="limit reads from the disk of the engine's libraries (root)")
    parser.add_argument("--own-copies", action="store_true",
                        help="cold for real: private copies of every mapped file (root)")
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
    if options.own_copies and not options.cold:
        sys.exit("--own-copies only means something with --cold")
    if options.own_copies and not os.environ.get(OWN_COPIES_MARK):
        # A mount namespace of its own, whose binds vanish with it.
        os.environ[OWN_COPIES_MARK] = "1"
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable,
                              os.path.abspath(__file__), *sys.argv[1:]])
    if options.slow_disk and not options.cold:
        sys.exit("--slow-disk only means something with --cold")
    slow = SlowDisk(options.slow_disk, engine_library(programs["bare"][0])) \
        if options.slow_disk else contextlib.nullcontext()

    results = {(name, t): [] for name in programs for t in temperatures}
    kept = {name: Home() for name in programs} if options.home != "new" else {}
    cleanup = contextlib.ExitStack()
    try:
        with Display() as display, Servers() as servers:
            servers.page(PANEL_URL, html(PAGE))

            def run(name, temperature, settle):
                home = kept[name] if options.home == "kept" else Home()
                env = {"XDG_CACHE_HOME": kept[name].cache} if options.home == "returning" else {}
                try:
                    if temperature == "cold":
                        drop_caches()
                    before = slow.read_bytes() if options.slow_disk else 0
                    result = one_run(*programs[name], display, servers, settle, home, env)
                    after = slow.read_bytes() if options.slow_disk else 0
                    return result + ((after - before) / 1024,)
                finally:
                    if options.home != "kept":
                        home.remove()

            # The disk is slowed (and its read-ahead window set) from the first run on, so that
            # a list the shell records is recorded as it would be on such a disk.
            with slow:
                # The harness, the file cache and kept homes get ready. A kept cache needs a run
                # long enough for the shell to record its read-ahead list (seconds after the load).
                warm_up = 0 if options.home == "new" else 6
                for name in programs:
                    run(name, "warm", warm_up)
                if options.own_copies:
                    files = set()
                    for name in programs:
                        home = Home()
                        program = Program(programs[name][0], programs[name][1], home=home,
                                          display=display, servers=servers)
                        seen = len(servers.reports)
                        servers.wait_for_report(lambda r: r.get("beacon") == "frame" and
                                                r in servers.reports[seen:], timeout=TIMEOUT)
                        time.sleep(options.settle)
                        files |= {f for f in mapped_files(program.pid)
                                  if not f.startswith(home.root)}
                        program.kill()
                        kill_leftovers(home)
                        home.remove()
                    copies = tempfile.mkdtemp(prefix="startup-bench-copies-")
                    cleanup.callback(shutil.rmtree, copies, True)
                    own_copies(files, os.path.join(copies, "files"))
                    size = sum(os.path.getsize(f) for f in files)
                    print("own copies of %d mapped files (%.0f MiB)" % (len(files), size / 2**20),
                          flush=True)
                    for name in programs:  # once more, on the copies
                        run(name, "warm", 0)
                names = list(programs)
                for i in range(options.runs):
                    order = names[i % len(names):] + names[:i % len(names)]
                    for name in order:
                        for temperature in temperatures:
                            result = run(name, temperature, options.settle)
                            results[(name, temperature)].append(result)
                            print("run %d %-8s %s  load %7.1f ms  frame %7.1f ms  PSS %6.1f MiB"
                                  "  peak RSS %6.1f MiB%s"
                                  % (i + 1, name, temperature, result[0] * 1000,
                                     result[1] * 1000, result[2] / 1024, result[3] / 1024,
                                     "  read from disk %6.1f MiB" % (result[4] / 1024)
                                     if options.slow_disk else ""),
                                  flush=True)
    finally:
        cleanup.close()
        for home in kept.values():
            home.remove()

    print()
    rows = [("load", 0, 1000, "ms"), ("frame", 1, 1000, "ms"), ("pss", 2, 1 / 1024, "MiB"),
            ("peak", 3, 1 / 1024, "MiB")]
    if options.slow_disk:
        rows.append(("disk", 4, 1 / 1024, "MiB"))  # printed for cold runs only
    others = [name for name in programs if name != "bare"]
    print("%-12s %12s" % ("median", "bare") + "".join("%12s %7s" % (n, "ratio") for n in others)
          + "   goal")
    missed = []
    for temperature in temperatures:
        for row, index, scale, unit in rows:
            if row == "disk" and temperature == "warm":
                continue
            base = median_of(results[("bare", temperature)], index)
            line = "%-12s %9.1f %-3s" % (row + ", " + temperature, base * scale, unit)
            goal = GOALS.get((row, temperature))
            for name in others:
                value = median_of(results[(name, temperature)], index)
                ratio = value / base if base else float("nan")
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
