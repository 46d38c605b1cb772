// The page side of the invoke channel, added at document start of every top-frame load so it
// exists before any script of the page. Calls go out as POST requests to the ipc scheme: the
// engine stamps each one with the Origin of the document that really sent it, which is what the
// native side judges the call by. Nothing in here is trusted by the native side.
(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__ORVEL_IPC__')) return;

  // Taken now, before the page's own scripts can replace them.
  const fetchFn = window.fetch.bind(window);
  const jsonStringify = JSON.stringify;
  const isWellFormed = Function.prototype.call.bind(String.prototype.isWellFormed);
  const toWellFormed = Function.prototype.call.bind(String.prototype.toWellFormed);
  // JSON text may spell a lone surrogate as an escape, which no UTF-8 reader can take; it goes
  // out as U+FFFD instead, as it does in a raw string (TextEncoder) or in any text the engine
  // hands to native code.
  const wellFormed = (key, value) =>
    typeof value === 'string' && !isWellFormed(value) ? toWellFormed(value) : value;
  const stringify = (value) => jsonStringify(value, wellFormed);
  const parse = JSON.parse;
  const encoder = new TextEncoder();
  const isView = ArrayBuffer.isView;
  const ArrayBufferType = ArrayBuffer;
  const Uint8ArrayType = Uint8Array;
  const keysOf = Object.keys;
  const createObject = Object.create;
  const PromiseType = Promise;
  const MapType = Map;
  const encodeName = encodeURIComponent;
  const defer = setTimeout;

  const endpoint = 'ipc://localhost/';
  // Written in by the native side when the script is added: the secret that lets it read a
  // call's body. Held in this closure only; it goes out only with bodies built here.
  const callMark = '@CALL_MARK@';
  // Top-level strings at least this long travel outside the JSON text (see frame()).
  const rawStringThreshold = 64 * 1024;

  // Names this document, so that the native side delivers events only to the document that
  // asked for them and forgets listeners of documents that are gone.
  const documentId = (() => {
    const bytes = new Uint8ArrayType(16);
    crypto.getRandomValues(bytes);
    let hex = '';
    for (const b of bytes) hex += (b < 16 ? '0' : '') + b.toString(16);
    return hex;
  })();

  // A large string costs far more to find inside JSON text than to copy as it is, so an object
  // whose top-level strings are large is sent as
  //   <UTF-8 bytes of each raw string, in order> H "\n" <decimal length of H>
  // where H is {"args": <the object without those keys>, "raw": [[key, byte length], ...]}. The
  // strings go first so that they are written once, straight into the body; H holds no line
  // break (JSON text escapes them), so the last one in the body ends it.
  function frame(args) {
    // Without a prototype, so that a "__proto__" key is a key like any other.
    const rest = createObject(null);
    const raw = [];
    const strings = [];
    for (const key of keysOf(args)) {
      const value = args[key];
      if (typeof value === 'string' && value.length >= rawStringThreshold) {
        strings.push(value);
        raw.push([key, 0]);
      } else {
        rest[key] = value;
      }
    }
    if (strings.length === 0) return null;
    // Sized for ASCII, the usual case (base64), with room for H; a string with other characters
    // takes up to three bytes per UTF-16 unit and gets a larger buffer.
    let pending = 0;
    for (const s of strings) pending += s.length;
    const slack = 4096;
    let body = new Uint8ArrayType(pending + slack);
    let offset = 0;
    const grow = (needed) => {
      const larger = new Uint8ArrayType(offset + needed + slack);
      larger.set(body.subarray(0, offset));
      body = larger;
    };
    for (let i = 0; i < strings.length; i++) {
      let { read, written } = encoder.encodeInto(strings[i], body.subarray(offset));
      if (read < strings[i].length) {
        grow(3 * pending);
        ({ read, written } = encoder.encodeInto(strings[i], body.subarray(offset)));
      }
      raw[i][1] = written;
      offset += written;
      pending -= strings[i].length;
    }
    const header = encoder.encode(stringify({ args: rest, raw }));
    const trailer = encoder.encode('\n' + header.length);
    if (body.length - offset < header.length + trailer.length) grow(header.length + trailer.length);
    body.set(header, offset);
    body.set(trailer, offset + header.length);
    return body.subarray(0, offset + header.length + trailer.length);
  }

  function encode(args) {
    // Always a view of our own making: the checks before sending trust nothing else.
    if (args instanceof ArrayBufferType) return ['bytes', new Uint8ArrayType(args)];
    if (isView(args)) {
      return ['bytes', new Uint8ArrayType(args.buffer, args.byteOffset, args.byteLength)];
    }
    if (args !== null && typeof args === 'object' && !Array.isArray(args)) {
      const framed = frame(args);
      if (framed) return ['framed', framed];
    }
    const text = stringify(args);
    // stringify gives undefined for functions and undefined itself: no value is JSON null.
    return ['json', text === undefined ? 'null' : text];
  }

  function invoke(cmd, args = {}) {
    return new PromiseType((resolve, reject) => {
      let address, body;
      try {
        const [kind, encoded] = encode(args);
        body = encoded;
        // Only a string or a typed array built above goes out with the mark: the engine
        // cannot hand native code a body that holds a Blob (a prototype method the page
        // replaced could have slipped one in).
        if (typeof body !== 'string' && !isView(body)) throw new TypeError('unsupported ipc body');
        // The size lets the native side read the body into one buffer of the right size.
        const size = typeof body === 'string' ? body.length : body.byteLength;
        address = endpoint + encodeName(String(cmd)) + '?' + kind + '&' + size;
      } catch (e) {
        // Arguments JSON cannot hold (a BigInt, a cycle) or a name that is no text (a lone
        // surrogate): rejected here as a string, like every other failure.
        reject(String(e && e.message ? e.message : e));
        return;
      }
      fetchFn(address, {
        method: 'POST',
        body,
        // The native side reads only bodies that carry the mark. Both headers are safelisted,
        // so no preflight.
        headers: { 'Content-Type': 'text/plain;charset=UTF-8', 'Content-Language': callMark },
        cache: 'no-store',
        credentials: 'omit',
      })
        .then((response) =>
          response.text().then((text) => {
            let value;
            try {
              value = parse(text);
            } catch (e) {
              reject('malformed answer to command ' + cmd);
              return;
            }
            (response.ok ? resolve : reject)(value);
          })
        )
        // A refused load, or a body that could not be read: the promise still settles.
        .catch((error) => reject('ipc transport failed: ' + String(error && error.message ? error.message : error)));
    });
  }

  // Handlers by the id the native side knows them under.
  const handlers = new MapType();
  let nextHandlerId = 1;

  function listen(event, handler) {
    if (typeof handler !== 'function') {
      return PromiseType.reject('listen needs a handler function');
    }
    const id = nextHandlerId++;
    handlers.set(id, { event: String(event), handler });
    const unlisten = () => {
      if (!handlers.delete(id)) return PromiseType.resolve(null);
      return invoke('core:event.unlisten', { event: String(event), handler: id, document: documentId });
    };
    return invoke('core:event.listen', { event: String(event), handler: id, document: documentId }).then(
      () => unlisten,
      (reason) => {
        handlers.delete(id);
        throw reason;
      }
    );
  }

  // The payload goes as the JSON text written here and reaches every listener as that text, so
  // its keys arrive in the order they were written, as in any JavaScript object.
  function emit(event, payload) {
    let text;
    try {
      text = stringify(payload === undefined ? null : payload);
    } catch (e) {
      return new PromiseType((_, reject) => reject(String(e && e.message ? e.message : e)));
    }
    return invoke('core:event.emit', {
      event: String(event),
      payload_json: text === undefined ? 'null' : text,
    });
  }

  // Called by the native side with the ids of this document's handlers for `event`. Answers
  // false when the delivery was meant for another document, so that its listeners get dropped.
  // The payload comes as JSON text: parsed here, every key of it, "__proto__" too, is an own key.
  function deliver(document, ids, event, payloadText) {
    if (document !== documentId) return false;
    const payload = parse(payloadText);
    for (const id of ids) {
      const entry = handlers.get(id);
      if (!entry || entry.event !== event) continue;
      try {
        entry.handler({ event, id, payload });
      } catch (e) {
        // One failing handler must not keep the event from the others.
        defer(() => {
          throw e;
        });
      }
    }
    return true;
  }

  const ipc = Object.freeze({ invoke, listen, emit });
  Object.defineProperty(window, '__ORVEL_IPC__', { value: ipc, enumerable: false, writable: false, configurable: false });
  Object.defineProperty(window, '__ORVEL_IPC_DELIVER__', {
    value: deliver,
    enumerable: false,
    writable: false,
    configurable: false,
  });
})();
