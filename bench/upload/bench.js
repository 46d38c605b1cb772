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

// One pass over the whole installer in pieces of chunkSize bytes. Each piece is encoded before
// its call starts; only the calls are timed. The kinds of pass:
//   floor:  the base64 text sent to a command that ignores its arguments;
//   empty:  orvel_update_chunk with "=" before the same text, so that nothing is decoded or
//           written, but the command runs, opens the file and emits its event;
//   upload: orvel_update_chunk with the text itself.
// Answers are checked, so a pass that went wrong says so instead of being timed.
async function pass(kind, chunkSize) {
  const size = benchBytes.length;
  const command = kind === "floor" ? FLOOR_COMMAND : "orvel_update_chunk";
  if (kind !== "floor") {
    const began = await call("orvel_update_begin", {filename: "bench.AppImage", total: size});
    if (!began.ok) throw new Error("begin: " + began.value);
  }
  let busy = 0, longest = 0, calls = 0;
  for (let offset = 0; offset < size;) {
    const n = Math.min(chunkSize, size - offset);
    let data = await base64Of(benchBlob.slice(offset, offset + n));
    if (kind === "empty") data = "=" + data;
    offset += n;
    const started = performance.now();
    const answer = await call(command, {data});
    const took = performance.now() - started;
    const expected = {floor: {ok: true, value: "Orvel-whiteboard"},
                      empty: {ok: true, value: 0},
                      upload: {ok: true, value: offset}}[kind];
    if (answer.ok !== expected.ok || answer.value !== expected.value) {
      throw new Error(kind + " pass: " + command + " answered " + JSON.stringify(answer));
    }
    busy += took;
    longest = Math.max(longest, took);
    calls++;
  }
  return {bytes: size, seconds: busy / 1000, longestMs: longest, calls};
}
