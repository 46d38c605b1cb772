// Page side of the upload benchmark, on top of the update tests' panel helpers (panel.js).

// The installer every pass sends, made once per page.
let benchBytes = null;
let benchBlob = null;
function prepare(size) {
  benchBytes = installerBytes(size, 0x5eed);
  benchBlob = new Blob([benchBytes]);
  return benchBytes.length;
}

// One pass over the whole installer in pieces of chunkSize bytes through `command`. Each piece
// is encoded before its call starts; only the calls are timed. Answers are checked, so a pass
// that went wrong says so instead of timing it.
async function pass(command, chunkSize, expectRefusal) {
  const size = benchBytes.length;
  if (!expectRefusal) {
    const began = await call("orvel_update_begin", {filename: "bench.AppImage", total: size});
    if (!began.ok) throw new Error("begin: " + began.value);
  }
  let busy = 0, longest = 0, calls = 0;
  for (let offset = 0; offset < size;) {
    const n = Math.min(chunkSize, size - offset);
    const data = await base64Of(benchBlob.slice(offset, offset + n));
    offset += n;
    const started = performance.now();
    const answer = await call(command, {data});
    const took = performance.now() - started;
    if (expectRefusal ? answer.ok || answer.value !== expectRefusal
                      : !answer.ok || answer.value !== offset) {
      throw new Error(command + " answered " + JSON.stringify(answer));
    }
    busy += took;
    longest = Math.max(longest, took);
    calls++;
  }
  return {bytes: size, seconds: busy / 1000, longestMs: longest, calls};
}
