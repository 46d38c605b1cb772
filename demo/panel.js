// The demo panel's behaviour. Speech goes out as the panel's postMessage protocol to the window
// above (here the page itself, as with the real panel); the installer goes to the shell's native
// update commands through its invoke channel, with progress coming back as events.
(() => {
  "use strict";

  const CHUNK_BYTES = 1024 * 1024;
  const PING_PATIENCE_MS = 3000;
  const PROGRESS_EVENT = "orvel://update-progress";

  const $ = (id) => document.getElementById(id);

  // --- Speech --------------------------------------------------------------------------------

  function post(message) {
    window.parent.postMessage(message, "*");
  }

  const ttsStatus = $("tts-status");

  function setTtsState(state) {
    ttsStatus.dataset.state = state;
  }

  // The shell answers a ping with a pong only when it can speak; silence means it cannot (or
  // this page is not in the shell at all).
  window.addEventListener("message", (event) => {
    const data = event.data;
    if (data && data.type === "orvel.tts.pong") setTtsState("available");
  });
  post({ type: "orvel.tts.ping" });
  setTimeout(() => {
    if (ttsStatus.dataset.state === "checking") setTtsState("unavailable");
  }, PING_PATIENCE_MS);

  const rate = $("rate");
  const rateValue = $("rate-value");
  rate.addEventListener("input", () => {
    rateValue.value = Number(rate.value).toFixed(1);
  });

  for (const button of document.querySelectorAll("button[data-text]")) {
    button.addEventListener("click", () => {
      post({
        type: "orvel.tts.speak",
        text: $(button.dataset.text).textContent,
        lang: button.dataset.lang,
        rate: Number(rate.value),
      });
    });
  }
  $("stop").addEventListener("click", () => post({ type: "orvel.tts.stop" }));

  // --- Drawing -------------------------------------------------------------------------------

  // A plain pen on a canvas, so the demo has a board to write on while it talks.
  const canvas = $("canvas");
  const pen = canvas.getContext("2d");
  let last = null;

  function fitCanvas() {
    const box = canvas.getBoundingClientRect();
    const scale = window.devicePixelRatio || 1;
    const drawn = canvas.width > 0 && canvas.height > 0;
    const kept = drawn ? pen.getImageData(0, 0, canvas.width, canvas.height) : null;
    canvas.width = Math.round(box.width * scale);
    canvas.height = Math.round(box.height * scale);
    if (kept) pen.putImageData(kept, 0, 0);
    pen.setTransform(scale, 0, 0, scale, 0, 0);
    pen.lineCap = "round";
    pen.lineJoin = "round";
    pen.lineWidth = 3;
    pen.strokeStyle = "#1f2a37";
  }

  function at(event) {
    const box = canvas.getBoundingClientRect();
    return { x: event.clientX - box.left, y: event.clientY - box.top };
  }

  canvas.addEventListener("pointerdown", (event) => {
    canvas.setPointerCapture(event.pointerId);
    last = at(event);
  });
  canvas.addEventListener("pointermove", (event) => {
    if (!last) return;
    const next = at(event);
    pen.beginPath();
    pen.moveTo(last.x, last.y);
    pen.lineTo(next.x, next.y);
    pen.stroke();
    last = next;
  });
  for (const end of ["pointerup", "pointercancel"]) {
    canvas.addEventListener(end, () => {
      last = null;
    });
  }
  $("clear").addEventListener("click", () => pen.clearRect(0, 0, canvas.width, canvas.height));
  window.addEventListener("resize", fitCanvas);
  fitCanvas();

  // --- Update --------------------------------------------------------------------------------

  const fileInput = $("file");
  const uploadButton = $("upload");
  const installButton = $("install");
  const progress = $("progress");
  const updateStatus = $("update-status");

  // The file to upload: the user's pick, or one named by ?testfile= (fetched from that URL).
  let pending = null;

  function say(text, state) {
    updateStatus.textContent = text;
    updateStatus.dataset.state = state || "";
  }

  function describe(reason) {
    return typeof reason === "string" ? reason : String((reason && reason.message) || reason);
  }

  function shell() {
    return window.__ORVEL_IPC__ || null;
  }

  function setPending(blob, name) {
    pending = { blob, name };
    uploadButton.disabled = false;
    installButton.disabled = true;
    progress.value = 0;
    say(name + " (" + blob.size + " bytes), ready to upload", "ready");
  }

  // Base64 of a byte array, built in slices so that no argument list gets too long.
  function base64(bytes) {
    let binary = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }

  let uploading = false;

  // Listening starts once, before the first upload, so that no progress event is missed.
  let listening = null;
  function listenForProgress(ipc) {
    if (!listening) {
      listening = ipc.listen(PROGRESS_EVENT, (event) => {
        const p = event.payload || {};
        progress.value = p.percent;
        // An event may come in after its chunk's answer; the final word stays.
        if (uploading) {
          say(p.received + " / " + p.total + " bytes (" + p.percent + " %)", "uploading");
        }
      });
    }
    return listening;
  }

  async function upload() {
    const ipc = shell();
    if (!ipc) {
      say("not running inside the desktop shell: nothing to upload to", "error");
      return;
    }
    if (!pending) return;
    const { blob, name } = pending;
    uploadButton.disabled = true;
    installButton.disabled = true;
    fileInput.disabled = true;
    try {
      await listenForProgress(ipc);
      progress.value = 0;
      await ipc.invoke("orvel_update_begin", { filename: name, total: blob.size });
      uploading = true;
      for (let offset = 0; offset < blob.size; offset += CHUNK_BYTES) {
        const slice = blob.slice(offset, offset + CHUNK_BYTES);
        const bytes = new Uint8Array(await slice.arrayBuffer());
        await ipc.invoke("orvel_update_chunk", { data: base64(bytes) });
      }
      uploading = false;
      say(name + ": " + blob.size + " bytes uploaded", "uploaded");
      installButton.disabled = false;
    } catch (reason) {
      uploading = false;
      say("upload failed: " + describe(reason), "error");
      uploadButton.disabled = false;
    } finally {
      fileInput.disabled = false;
    }
  }

  async function install() {
    const ipc = shell();
    if (!ipc) return;
    installButton.disabled = true;
    try {
      const path = await ipc.invoke("orvel_update_install", {});
      say("installer started: " + path + "; the shell closes now", "installing");
    } catch (reason) {
      say("install failed: " + describe(reason), "error");
      installButton.disabled = false;
    }
  }

  fileInput.addEventListener("change", () => {
    const file = fileInput.files && fileInput.files[0];
    if (file) setPending(file, file.name);
  });
  uploadButton.addEventListener("click", upload);
  installButton.addEventListener("click", install);

  // A browser page cannot be handed a file by a script, so tests (and tools/demo --file) name
  // one by URL instead; it is fetched and then uploaded like a picked file.
  const testFile = new URLSearchParams(location.search).get("testfile");
  if (testFile) {
    const url = new URL(testFile, location.href);
    const name = decodeURIComponent(url.pathname.split("/").pop() || "installer.deb");
    say("fetching " + name + "…", "fetching");
    fetch(url, { cache: "no-store" })
      .then((response) => {
        if (!response.ok) throw new Error("HTTP " + response.status);
        return response.blob();
      })
      .then((blob) => setPending(blob, name))
      .catch((reason) => say("could not fetch " + name + ": " + describe(reason), "error"));
  }
})();
