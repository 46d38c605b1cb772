// Page side of the upload benchmark, on top of the update tests' panel helpers (panel.js).

// The installer every pass sends, made once per page.
let benchBytes = null;
let benchBlob = null;
function prepare(size) {
  benchBytes = installerBytes(size, 0x5eed);
  benchBlob = new Blob([benchBytes]);
  return benchBytes.length;
}

// Admitted, and answered without looking at its arguments: the body is still read and decoded
// like any admitted call's. (A refused name would not do: its body is never read.)
const FLOOR_COMMAND = "core:app.name";

// One pass over the whole installer in pieces of chunkSize bytes, every piece sent by each
// kind of call in turn (the first kind moves on by one from piece to piece), so that the kinds
// share whatever the page and the machine are doing at the time. Each piece is encoded before
// its calls start; only the calls are timed. The kinds:
//   floor:  the base64 text sent to a command that ignores its arguments;
//   empty:  orvel_update_chunk with "=" before the same text, so that nothing is decoded or
//           written, but the command runs, opens the file and emits its event;
//   upload: orvel_update_chunk with the text itself.
// Answers are checked, so a pass that went wrong says so instead of being timed.
const KINDS = ["floor", "empty", "upload"];
async function pass(chunkSize) {
  const size = benchBytes.length;
  const began = await call("orvel_update_begin", {filename: "bench.AppImage", total: size});
  if (!began.ok) throw new Error("begin: " + began.value);
  const figures = {};
  for (const kind of KINDS) figures[kind] = {bytes: size, seconds: 0, longestMs: 0, calls: 0};
  let received = 0, turn = 0;
  for (let offset = 0; offset < size;) {
    const n = Math.min(chunkSize, size - offset);
    const data = await base64Of(benchBlob.slice(offset, offset + n));
    offset += n;
    for (let k = 0; k < KINDS.length; k++) {
      const kind = KINDS[(turn + k) % KINDS.length];
      const command = kind === "floor" ? FLOOR_COMMAND : "orvel_update_chunk";
      const args = {data: kind === "empty" ? "=" + data : data};
      const started = performance.now();
      const answer = await call(command, args);
      const took = performance.now() - started;
      if (kind === "upload") received = offset;
      const expected = kind === "floor" ? "Orvel-whiteboard" : received;
      if (!answer.ok || answer.value !== expected) {
        throw new Error(kind + " pass: " + command + " answered " + JSON.stringify(answer));
      }
      const f = figures[kind];
      f.seconds += took / 1000;
      f.longestMs = Math.max(f.longestMs, took);
      f.calls++;
    }
    turn++;
  }
  return figures;
}
