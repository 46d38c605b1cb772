#!/usr/bin/python3
"""Upload benchmark: an installer of 256 MiB sent by the panel page in chunks of 256 KiB, 1 MiB
and 4 MiB, through the shell's test build under Xvfb (the end-to-end harness).

For each chunk size one pass runs per round, in which every piece is sent by three kinds of
call in turn, the first kind moving on by one from piece to piece (see bench.js):
  - floor: the same base64 strings, in the same argument object, sent to a command that the
    policy admits and that ignores its arguments ("core:app.name"). The call crosses the whole
    transport (the page side's framing, the engine's message, the native side splitting the
    framed strings out) and is answered without any work of its own;
  - empty: orvel_update_chunk with "=" put before the same strings: the command runs, opens and
    closes the file and emits its event, but decodes and writes nothing;
  - upload: orvel_update_chunk, which decodes, appends to the download file and emits a
    progress event.
Only the calls are timed (the page encodes each piece before its calls); taking turns piece by
piece, the kinds share whatever the page's collector and the machine's memory are doing. Each
kind gives installer bytes per second and the longest single call. While a pass runs, a monitor
pings the window (_NET_WM_PING) every few milliseconds: the toolkit answers on the UI thread, so
the longest wait for an answer is the longest the UI thread was kept busy by any of the calls.

Prints, per chunk size, the median over the rounds of each figure, and of each round's ratio to
its own floor. Goals: upload throughput at least 0.85 of the floor in 4 MiB chunks (0.8 in smaller ones); no 4 MiB chunk keeps the UI
thread more than 8 ms (half a frame at 60 Hz).

    bench/upload/run.py [--rounds N] [--size MIB] [--build-dir DIR]
"""

import argparse
import ctypes
import json
import os
import select
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "..", "tests", "e2e")
sys.path.insert(0, E2E)

from harness import Display, Home, PAGE_REPORT_JS, Program, Servers, html  # noqa: E402
from harness import probe_script, wait_until, windows_of  # noqa: E402
from harness import xlib  # noqa: E402

PANEL_URL = "https://panel.orvel.example/app/whiteboard?standalone=1"
KINDS = ["floor", "empty", "upload"]
CHUNKS = [("256 KiB", 256 << 10), ("1 MiB", 1 << 20), ("4 MiB", 4 << 20)]
# The 4 MiB chunk is the installer's own size of piece; smaller ones pay a fixed cost per call
# (the answer's and the event's trips) on less data.
THROUGHPUT_GOALS = {"256 KiB": 0.8, "1 MiB": 0.8, "4 MiB": 0.85}
BLOCK_GOAL_MS = 8


def read(*parts):
    with open(os.path.join(*parts), encoding="utf-8") as f:
        return f.read()


class PingMonitor:
    """Pings a window with _NET_WM_PING, one ping at a time, and keeps the round trips. GTK
    answers a ping from its main loop, so a long round trip means a busy UI thread."""

    def __init__(self, display_name, window):
        self._conn = xlib._Connection(display_name)
        self._window = window
        self._protocols = self._conn.atom("WM_PROTOCOLS")
        self._ping = self._conn.atom("_NET_WM_PING")
        self._lock = threading.Lock()
        self._samples = []  # (sent, round trip)
        self._stop = threading.Event()
        xlib._x.XSelectInput(self._conn.dpy, self._conn.root, xlib.SUBSTRUCTURE_NOTIFY)
        xlib._x.XSync(self._conn.dpy, 0)
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _send(self, serial):
        event = xlib._Event()
        event[0] = xlib.CLIENT_MESSAGE
        event[2] = 1
        event[4] = self._window
        event[5] = self._protocols
        event[6] = 32
        event[7] = self._ping
        event[8] = serial  # the timestamp field comes back unchanged
        event[9] = self._window
        xlib._x.XSendEvent(self._conn.dpy, self._window, 0, 0, ctypes.byref(event))
        xlib._x.XFlush(self._conn.dpy)

    def _answered(self, serial, deadline):
        fd = xlib._x.XConnectionNumber(self._conn.dpy)
        event = xlib._Event()
        while time.monotonic() < deadline:
            while xlib._x.XPending(self._conn.dpy):
                xlib._x.XNextEvent(self._conn.dpy, ctypes.byref(event))
                if (event[0] & 0x7F == xlib.CLIENT_MESSAGE and event[5] == self._protocols
                        and event[7] == self._ping and event[8] == serial):
                    return True
            select.select([fd], [], [], 0.01)
        return False

    def _run(self):
        serial = 1
        while not self._stop.is_set():
            sent = time.monotonic()
            self._send(serial)
            if not self._answered(serial, sent + 10):
                raise RuntimeError("the window did not answer a ping within 10 s")
            with self._lock:
                self._samples.append((sent, time.monotonic() - sent))
            serial += 1
            time.sleep(0.002)

    def longest(self, start, end):
        """The longest round trip of the pings sent between start and end, in ms."""
        with self._lock:
            trips = [trip for sent, trip in self._samples if start <= sent <= end]
        return max(trips) * 1000 if trips else float("nan")

    def stop(self):
        self._stop.set()
        self._thread.join()
        self._conn.close()


def run_script(servers, program, source, timeout=600):
    script_id = servers.queue_script(program.launch, source)
    report = servers.wait_for_report(
        lambda r: r["kind"] == "script-result" and r["id"] == script_id, timeout)
    if "error" in report:
        raise RuntimeError("page script failed: %s" % report["error"])
    return report["value"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--size", type=int, default=256, help="installer size in MiB")
    parser.add_argument("--build-dir", default=os.path.join(HERE, "..", "..", "build"))
    options = parser.parse_args()
    executable = os.path.abspath(os.path.join(options.build_dir, "orvel-whiteboard-testing"))

    page = "<!doctype html><title>upload bench</title><script>%s\n%s\n%s</script>" % (
        PAGE_REPORT_JS, read(E2E, "fixtures", "update", "panel.js"), read(HERE, "bench.js"))
    display = Display().start()
    servers = Servers()
    home = Home()
    program = None
    monitor = None
    try:
        servers.page(PANEL_URL, html(page))
        program = Program(executable, home=home, display=display, servers=servers,
                          init_script=probe_script("bench"))
        program.launch = "bench"
        window = wait_until(lambda: windows_of(display, program.pid), 30, what="the window")[0]
        size = run_script(servers, program, "await listening; return prepare(%d);"
                          % (options.size << 20))
        monitor = PingMonitor(display.name, window.id)

        results = {label: {kind: [] for kind in KINDS} for label, _ in CHUNKS}
        busy = {label: [] for label, _ in CHUNKS}
        for round_number in range(options.rounds):
            for label, chunk in CHUNKS:
                start = time.monotonic()
                figures = run_script(servers, program, "return await pass(%d);" % chunk)
                busy[label].append(monitor.longest(start, time.monotonic()))
                for kind in KINDS:
                    results[label][kind].append(figures[kind])
            print("round %d of %d done" % (round_number + 1, options.rounds), file=sys.stderr)

        print("installer %d MiB, %d rounds, medians; the three kinds take turns piece by piece. "
              "floor: the same strings to a command that ignores them; empty: the chunk command "
              "on text that decodes to nothing" % (size >> 20, options.rounds))
        print("%-8s | %-27s | %-13s | %-20s | %s" % (
            "", "installer MB/s", "ratio to floor", "longest call ms", "UI thread"))
        print("%-8s | %8s %8s %8s | %6s %6s | %6s %6s %6s | %s" % (
            "chunk", "floor", "empty", "upload", "empty", "upload", "floor", "empty", "upload",
            "busy ms"))
        verdicts = []
        for label, _ in CHUNKS:
            rounds = results[label]

            def rates(kind):
                return [r["bytes"] / r["seconds"] / 1e6 for r in rounds[kind]]

            def ratio(kind):
                # Within each round, against the floor of the same round.
                return statistics.median(k / f for k, f in zip(rates(kind), rates("floor")))

            print("%-8s | %8.1f %8.1f %8.1f | %6.3f %6.3f | %6.1f %6.1f %6.1f | %6.1f"
                  % (label, *(statistics.median(rates(kind)) for kind in KINDS),
                     ratio("empty"), ratio("upload"),
                     *(statistics.median(r["longestMs"] for r in rounds[kind]) for kind in KINDS),
                     statistics.median(busy[label])))
            goal = THROUGHPUT_GOALS[label]
            verdicts.append("%s throughput ratio %.3f (goal >= %.2f): %s"
                            % (label, ratio("upload"), goal,
                               "met" if ratio("upload") >= goal else "MISSED"))
        worst = max(busy["4 MiB"])
        worst_call = max(r["longestMs"] for r in results["4 MiB"]["upload"])
        verdicts.append("4 MiB chunks: UI thread busy at most %.1f ms in any round, longest call "
                        "%.1f ms (goal <= %d ms): %s" % (worst, worst_call, BLOCK_GOAL_MS,
                                                        "met" if worst <= BLOCK_GOAL_MS else "MISSED"))
        print("\n".join(verdicts))
    finally:
        if monitor:
            monitor.stop()
        if program:
            program.kill()
        home.remove()
        servers.close()
        display.stop()


if __name__ == "__main__":
    main()
