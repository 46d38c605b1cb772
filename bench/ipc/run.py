#!/usr/bin/env python3
"""Round trips of the invoke channel, measured by a page in the real window of channel-probe
(tests/unit/platform/channel), against the bare channel measured in the same run:

  calls:  N sequential invoke("tts_available") after a first one, against N invoke("channel.noop"),
          a handler on the same transport that answers at once; in alternating blocks so that
          drift hits both alike. The page's clock has a 1 ms step, so a sample is the time per call
          of a batch of sequential calls; median, p99 and mean of those samples, and the ratio to
          the baseline (goal <= 1.2). Beside them the engine's own floor for a round trip between
          a page and native code: a script message answered at once, in a bare WebKitGTK window
          (message_floor.c), timed the same way; and the same window's page posting through a
          native function of a bare web process module (user_message_floor.c), which carries
          each value as a user message, the engine's path under the channel.
  refused: calls the policy refuses, with arguments of 1 KiB to 64 MiB, against the same bytes
          sent to the app-local scheme, whose handler never reads them (the engine's own cost
          of carrying the body); and a call answered while a refused 16 MiB call is under way,
          against the same call alone.
  chunks: an update-sized chunk (4 MiB of base64 in {data}) through invoke, which sends large
          strings outside the JSON text, against the same arguments sent as JSON text; to a
          handler that answers at once, and to the real orvel_update_chunk.

  bench/ipc/run.py [--calls N] [--build-dir DIR]      (build first: cmake --build build)
"""

import argparse
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

BENCH_JS = r"""
const ipc = window.__ORVEL_IPC__;
function stats(samples) {
  const s = Float64Array.from(samples).sort();
  const total = s.reduce((a, b) => a + b, 0);
  return {median: s[Math.floor(s.length / 2)], p99: s[Math.floor(s.length * 0.99)],
          mean: total / s.length, max: s[s.length - 1], n: s.length};
}
// The page's clock moves in whole milliseconds, so calls are timed in batches of BATCH and each
// sample is a batch's time per call.
async function timed(n, call, batch = BATCH) {
  const out = [];
  for (let i = 0; i < n; i += batch) {
    const start = performance.now();
    for (let j = 0; j < batch; j++) await call();
    out.push((performance.now() - start) / batch);
  }
  return out;
}
(async () => {
  await ipc.invoke("tts_available");
  await ipc.invoke("channel.noop");
  const block = 500, tts = [], noop = [];
  for (let done = 0; done < CALLS; done += block) {
    const n = Math.min(block, CALLS - done);
    tts.push(...await timed(n, () => ipc.invoke("tts_available")));
    noop.push(...await timed(n, () => ipc.invoke("channel.noop")));
  }
  let step = Infinity;
  for (let i = 0; i < 2000; i++) {
    const a = performance.now(); let b = a;
    while (b === a) b = performance.now();
    step = Math.min(step, b - a);
  }
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  let data = "";
  for (let i = 0; i < 4096; i++) data += alphabet[(i * 7919) % 64];
  data = data.repeat(1024);  // 4 MiB
  // The engine's own cost of taking the same arguments as JSON text and sending them off: a
  // POST to the app-local scheme, which the engine turns down from this origin once it has the
  // body, as it does for the refused-call baseline below.
  const asJson = () =>
    fetch("app://localhost/carried", {method: "POST", body: JSON.stringify({data})})
        .then((r) => r.text(), () => null);
  const framed = [], json = [], encode = [], bytes = [];
  const raw = new TextEncoder().encode(data);
  for (let i = 0; i < CHUNKS; i++) {
    framed.push(...await timed(1, () => ipc.invoke("channel.noop", {data}), 1));
    json.push(...await timed(1, asJson, 1));
    const target = new Uint8Array(data.length);
    encode.push(...await timed(1, () => new TextEncoder().encodeInto(data, target), 1));
    bytes.push(...await timed(1, () => ipc.invoke("channel.noop", raw), 1));
  }
  // The real update command: decoding, appending to the download file and the progress event.
  await ipc.invoke("orvel_update_begin", {filename: "bench.deb"});
  const chunkJson = asJson;
  const updateFramed = [], updateJson = [];
  for (let i = 0; i < CHUNKS; i++) {
    updateFramed.push(...await timed(1, () => ipc.invoke("orvel_update_chunk", {data}), 1));
    updateJson.push(...await timed(1, chunkJson, 1));
  }
  // Refused calls against the size of their arguments (bytes). Beside each, the same bytes
  // POSTed to the app-local scheme, which the engine turns down from this origin once it has
  // taken the body: what the engine alone spends on carrying them. A call the policy refuses
  // must cost no more than that, at every size.
  const refused = {};
  for (const size of REFUSED_SIZES) {
    const body = new Uint8Array(size).fill(91);  // "["
    const post = (url) => fetch(url, {method: "POST", body,
                                      headers: {"Content-Type": "text/plain;charset=UTF-8"}})
        .then((r) => r.text(), () => null);
    const rounds = size >= (16 << 20) ? 5 : 15;
    const ipcTimes = [], carried = [];
    for (let i = 0; i < rounds; i++) {
      ipcTimes.push(...await timed(1, () => ipc.invoke("bench_refused", body).catch(() => null), 1));
      carried.push(...await timed(1, () => post("app://localhost/carried"), 1));
    }
    refused[size] = {ipc: stats(ipcTimes), carried: stats(carried)};
  }
  // A panel call made while a refused 16 MiB call is under way, against the same call alone.
  const big = new Uint8Array(16 << 20).fill(91);
  const alone = [], meanwhile = [];
  for (let i = 0; i < 10; i++) {
    alone.push(...await timed(1, () => ipc.invoke("channel.noop"), 1));
    const refusedCall = ipc.invoke("bench_refused", big).catch(() => null);
    meanwhile.push(...await timed(1, () => ipc.invoke("channel.noop"), 1));
    await refusedCall;
  }
  fetch("https://harness.test/__report", {method: "POST", headers: {"Content-Type": "text/plain"},
        body: JSON.stringify({kind: "bench", tts: stats(tts), noop: stats(noop), step, refused,
                              alone: stats(alone), meanwhile: stats(meanwhile),
                              framed: stats(framed), json: stats(json), encode: stats(encode), bytes: stats(bytes),
                              updateFramed: stats(updateFramed), updateJson: stats(updateJson)})});
})();
"""


REFUSED_SIZES = [1 << 10, 64 << 10, 1 << 20, 16 << 20, 64 << 20]


def size_name(size):
    return "%d MiB" % (size >> 20) if size >= 1 << 20 else "%d KiB" % (size >> 10)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--calls", type=int, default=10000)
    parser.add_argument("--chunks", type=int, default=15)
    parser.add_argument("--batch", type=int, default=50, help="calls per timed sample")
    parser.add_argument("--build-dir", default=os.path.join(HERE, "..", "..", "build"))
    options = parser.parse_args()
    os.environ["ORVEL_BUILD_DIR"] = os.path.abspath(options.build_dir)

    from harness import Display, Home, Program, Servers, build_path, html  # noqa: E402

    url = "https://panel.orvel.example/bench"
    page = ("<!doctype html><script>const CALLS = %d, CHUNKS = %d, BATCH = %d, REFUSED_SIZES = %s;"
            "\n%s</script>" % (options.calls, options.chunks, options.batch,
                               json.dumps(REFUSED_SIZES), BENCH_JS))
    display = Display().start()
    home = Home()
    try:
        floor = subprocess.run(
            [build_path("bench", "message_floor"), str(options.calls), str(options.batch)],
            env=dict(os.environ, DISPLAY=display.name), capture_output=True, text=True,
            timeout=600, check=True)
        report_floor = json.loads(floor.stdout.strip().splitlines()[-1])
        user_floor = subprocess.run(
            [build_path("bench", "message_floor"), str(options.calls), str(options.batch),
             "user-message", build_path("bench", "user-message-floor")],
            env=dict(os.environ, DISPLAY=display.name), capture_output=True, text=True,
            timeout=600, check=True)
        report_user_floor = json.loads(user_floor.stdout.strip().splitlines()[-1])
        with Servers() as servers:
            servers.page(url, html(page))
            program = Program(build_path("tests", "unit", "platform", "channel", "channel-probe"), [url], home=home,
                              display=display, servers=servers)
            try:
                report = servers.wait_for_report(lambda r: r.get("kind") == "bench",
                                                 timeout=600, what="the benchmark's results")
            finally:
                program.kill()
    finally:
        home.remove()
        display.stop()

    tts, noop = report["tts"], report["noop"]
    print("invoke round trips, %d sequential calls each, timed per batch of %d "
          "(the page's timer step is %.3f ms)" % (options.calls, options.batch, report["step"]))
    print("  %-34s %9s %9s %9s" % ("", "median", "p99", "mean"))
    for name, s in (("script message (engine floor)", report_floor),
                    ("user message, bare (engine floor)", report_user_floor),
                    ("channel.noop (bare channel)", noop), ("tts_available", tts)):
        print("  %-34s %7.3fms %7.3fms %7.3fms" % (name, s["median"], s["p99"], s["mean"]))
    print("  %-34s %9.2f %9.2f %9.2f" % ("ratio tts_available / bare", tts["median"] / noop["median"],
                                          tts["p99"] / noop["p99"], tts["mean"] / noop["mean"]))
    print("  %-34s %9.2f %9.2f %9.2f" % ("ratio bare / engine floor",
                                          noop["median"] / report_floor["median"],
                                          noop["p99"] / report_floor["p99"],
                                          noop["mean"] / report_floor["mean"]))
    print("  %-34s %9.2f %9.2f %9.2f" % ("ratio bare / bare user message",
                                          noop["median"] / report_user_floor["median"],
                                          noop["p99"] / report_user_floor["p99"],
                                          noop["mean"] / report_user_floor["mean"]))
    framed, as_json = report["framed"], report["json"]
    print("4 MiB chunk round trips, %d each" % framed["n"])
    print("  %-34s %7.2fms" % ("JSON text taken by the engine (floor)", as_json["median"]))
    print("  %-34s %7.2fms" % ("invoke (large strings framed)", framed["median"]))
    print("  %-34s %9.3f" % ("ratio framed / floor", framed["median"] / as_json["median"]))
    print("  where the framed time goes:")
    print("    %-32s %7.2fms" % ("UTF-8 encoding in the page", report["encode"]["median"]))
    print("    %-32s %7.2fms" % ("the same bytes as a bytes payload", report["bytes"]["median"]))
    update_framed, update_json = report["updateFramed"], report["updateJson"]
    print("orvel_update_chunk with 4 MiB of base64 (decoded, appended, progress emitted)")
    print("  %-34s %7.2fms" % ("JSON text taken by the engine (floor)", update_json["median"]))
    print("  %-34s %7.2fms" % ("invoke (large strings framed)", update_framed["median"]))
    print("  %-34s %9.3f" % ("ratio framed / floor",
                             update_framed["median"] / update_json["median"]))

    refused = report["refused"]
    print("refused call against its body size (median ms; 'carried': the same body taken by the "
          "engine and turned down without a handler)")
    print("  %-10s %10s %10s %10s %14s" % ("body", "refused", "carried", "ratio", "vs 1 KiB"))
    base = refused[str(REFUSED_SIZES[0])]["ipc"]["median"]
    for size in REFUSED_SIZES:
        r = refused[str(size)]
        print("  %-10s %8.2fms %8.2fms %10.3f %14.2f" % (
            size_name(size), r["ipc"]["median"], r["carried"]["median"],
            r["ipc"]["median"] / max(r["carried"]["median"], report["step"]),
            r["ipc"]["median"] / max(base, report["step"])))
    print("channel.noop while a refused 16 MiB call is under way (median / max ms)")
    print("  %-34s %7.2fms %7.2fms" % ("alone (baseline)", report["alone"]["median"],
                                       report["alone"]["max"]))
    print("  %-34s %7.2fms %7.2fms" % ("meanwhile", report["meanwhile"]["median"],
                                       report["meanwhile"]["max"]))


if __name__ == "__main__":
    main()
