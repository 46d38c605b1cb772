#!/usr/bin/env python3
"""Touch input in the real window of the shell's test build, played as GDK touch events through
PLATFORM_TEST_INPUT, with the page side making pointer events of touches against the same
build told that the engine makes them itself (PLATFORM_TEST_ENGINE_TOUCH_POINTERS=1, so the
page side makes none: the baseline), interleaved in one run:

  stroke:  a 200-point one-finger stroke on a touch-action: none board, a move every 8 ms as a
           120 Hz panel gives them. Per stroke, how long after the page's last pointermove the
           engine's own last touchmove reaches the page (goal: median at most 2 ms), and the
           time from a stroke's first touchmove to its last in the page, against the baseline's
           (the cost of the conversion on the stroke; goal: ratio near 1).
  no touch: a page of 40 inner frames loaded again and again, each frame getting the page
           side's scripts; against the baseline (goal: ratio near 1).

  bench/touch/run.py [--strokes N] [--loads N] [--build-dir DIR]   (build first)
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

PAGE = r"""<!doctype html>
<style>body { margin: 0; } #board { width: 800px; height: 600px; touch-action: none; }</style>
<div id="board"></div>
<script>%s
const board = document.getElementById("board");
let pointer = 0, touch = 0, first = 0, moves = 0;
board.addEventListener("pointermove", (e) => { pointer = performance.now(); }, {passive: true});
board.addEventListener("touchstart", () => { first = 0; moves = 0; }, {passive: true});
board.addEventListener("touchmove", () => {
  touch = performance.now();
  if (!first) first = touch;
  moves++;
}, {passive: true});
board.addEventListener("touchend", () => {
  report("stroke", {gap: pointer ? touch - pointer : null, span: touch - first, moves});
  pointer = 0;
}, {passive: true});
addEventListener("load", () => report("ready", {}));
</script>"""

FRAMES = r"""<!doctype html><body><script>%s
const t0 = performance.now();
for (let i = 0; i < 40; i++) {
  const f = document.createElement("iframe");
  f.src = "/app/frame?" + i;
  document.body.appendChild(f);
}
addEventListener("load", () => report("frames", {ms: performance.now() - t0}));
</script>"""


def median(values):
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--strokes", type=int, default=15)
    parser.add_argument("--loads", type=int, default=15)
    parser.add_argument("--build-dir", default=os.path.join(HERE, "..", "..", "build"))
    options = parser.parse_args()
    os.environ["ORVEL_BUILD_DIR"] = os.path.abspath(options.build_dir)

    from harness import PAGE_REPORT_JS, Display, Home, Program, Servers, build_path, html
    from harness import probe_script
    from shell import PANEL_URL

    display = Display().start()
    folder = tempfile.mkdtemp(prefix="bench-touch-")
    results = {"converted": {"gap": [], "span": [], "frames": []},
               "baseline": {"gap": [], "span": [], "frames": []}}
    try:
        with Servers() as servers:
            servers.page(PANEL_URL, html(PAGE % PAGE_REPORT_JS))
            servers.page("https://panel.orvel.example/app/frames", html(FRAMES % PAGE_REPORT_JS))
            servers.page("https://panel.orvel.example/app/frame", html("<!doctype html><p>frame"))
            programs = {}
            for launch, (mode, extra) in enumerate((("converted", {}),
                                ("baseline", {"PLATFORM_TEST_ENGINE_TOUCH_POINTERS": "1"}))):
                fifo = os.path.join(folder, mode)
                os.mkfifo(fifo)
                home = Home()
                program = Program(build_path("orvel-whiteboard-testing"), home=home,
                                  display=display, servers=servers,
                                  init_script=probe_script(launch + 1, ""),
                                  env=dict(extra, PLATFORM_TEST_INPUT=fifo,
                                           PLATFORM_TEST_TOUCHSCREEN="1"))
                program.launch = launch + 1
                programs[mode] = (program, home, fifo)
            try:
                run(options, servers, display, programs, results)
            finally:
                for program, home, _ in programs.values():
                    program.kill()
                    home.remove()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        display.stop()

    conv, base = results["converted"], results["baseline"]
    print("200-point strokes, %d per build" % options.strokes)
    print("  last pointermove to the engine's last touchmove: median %.2f ms, max %.2f ms "
          "(goal: median <= 2 ms)" % (median(conv["gap"]), max(conv["gap"])))
    print("  first to last touchmove: %.1f ms converted, %.1f ms baseline, ratio %.3f"
          % (median(conv["span"]), median(base["span"]),
             median(conv["span"]) / median(base["span"])))
    print("no touch")
    print("  40 inner frames loaded: %.1f ms converted, %.1f ms baseline, ratio %.3f"
          % (median(conv["frames"]), median(base["frames"]),
             median(conv["frames"]) / median(base["frames"])))


def run(options, servers, display, programs, results):
    def reports(kind):
        return len([r for r in servers.reports if r.get("kind") == kind])

    def next_report(kind, before):
        from harness import wait_until
        wait_until(lambda: reports(kind) > before, 60, what="a %s report" % kind)
        return [r for r in servers.reports if r.get("kind") == kind][before]

    for mode, (program, _, _) in programs.items():
        servers.wait_for_report(lambda r: r.get("kind") == "ready", timeout=60,
                                what="the %s board" % mode)
    stroke = ["touch begin 0 100 300"]
    for i in range(1, 200):
        stroke += ["wait 8", "touch update 0 %d 300" % (100 + 3 * i)]
    stroke += ["touch end 0 700 300"]
    for _ in range(options.strokes):
        for mode, (program, _, fifo) in programs.items():
            before = reports("stroke")
            with open(fifo, "w") as f:
                f.write("\n".join(stroke) + "\n")
            report = next_report("stroke", before)
            if report["gap"] is not None:
                results[mode]["gap"].append(report["gap"])
            results[mode]["span"].append(report["span"])
    # One program loads at a time, so each report is the one asked for.
    for _ in range(options.loads):
        for mode, (program, _, _) in programs.items():
            before = reports("frames")
            servers.queue_script(program.launch, "location.href = '/app/frames';")
            results[mode]["frames"].append(next_report("frames", before)["ms"])


if __name__ == "__main__":
    main()
