#!/usr/bin/env python3
"""The program's peak memory for one call with a large argument, in the real window: a 256 MiB
argument as raw bytes, as a top-level string and as a string nested in objects, each sent once
to tts_available by the shell's own panel page (one launch per case). Prints how much the
program's peak resident size (VmHWM) grew over the argument's size: the goal is about 1 (the
argument held once), never beyond 1.2. The argument is the baseline, measured as it is sent.

  bench/ipc/memory_peak.py [--mib 256] [--build-dir DIR]      (build first: cmake --build build)
"""

import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

CASES = [
    ("bytes", "new Uint8Array(SIZE).fill(7)"),
    ("top-level string", '({text: "x".repeat(SIZE)})'),
    ("nested string", '({a: {b: ["x".repeat(SIZE)]}})'),
]


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(next(l for l in f if l.startswith("VmHWM")).split()[1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mib", type=int, default=256)
    parser.add_argument("--build-dir", default=os.path.join(HERE, "..", "..", "build"))
    options = parser.parse_args()
    os.environ["ORVEL_BUILD_DIR"] = os.path.abspath(options.build_dir)

    from harness import Display, Home, Program, Servers, build_path, html  # noqa: E402

    url = "https://panel.orvel.example/app/whiteboard?standalone=1"
    size = options.mib << 20
    display = Display().start()
    try:
        print("peak growth of the program for one call with a %d MiB argument" % options.mib)
        for name, expression in CASES:
            home = Home()
            script = ("<!doctype html><script>const SIZE = %d;\n"
                      "addEventListener('load', () => setTimeout(async () => {\n"
                      "  const args = %s;\n"
                      "  await fetch('https://harness.test/__beacon?name=ready');\n"
                      "  await new Promise((r) => setTimeout(r, 1000));\n"
                      "  await window.__ORVEL_IPC__.invoke('tts_available', args);\n"
                      "  await fetch('https://harness.test/__beacon?name=done');\n"
                      "}, 500));</script>" % (size, expression))
            try:
                with Servers() as servers:
                    servers.page(url, html(script))
                    program = Program(build_path("orvel-whiteboard-testing"), [], home=home,
                                      display=display, servers=servers)
                    try:
                        servers.wait_for_report(lambda r: r.get("beacon") == "ready", timeout=120)
                        before = peak_kib(program.pid)
                        servers.wait_for_report(lambda r: r.get("beacon") == "done", timeout=300)
                        time.sleep(0.5)
                        grown = (peak_kib(program.pid) - before) * 1024
                    finally:
                        program.kill()
            finally:
                home.remove()
            print("  %-18s +%6.0f MiB  ratio to the argument %.2f"
                  % (name, grown / 2 ** 20, grown / size))
    finally:
        display.stop()


if __name__ == "__main__":
    main()
