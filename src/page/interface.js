// The page interface, made by the page side (channel.cpp) in a top frame's page world when its
// window object is cleared, before any script of the document runs. It is applied to the native
// function that carries a call to the program, to this document's id and to the length from which
// a top-level string travels outside the JSON text, and gives back the
// interface and the function that delivers events to the document's handlers.
//
// Everything it uses later is taken now, while the built-ins are still the engine's own, and is
// called without a lookup through anything a page can replace (no method of a prototype, no
// iterator, no `then`); what the page cannot reach (this closure and the native function) holds
// nothing that a page could use anyway, as the native side judges every call by the document's
// own origin.
(function (send, documentId, rawStringThreshold) {
  'use strict';
  const uncurry = Function.prototype.bind.bind(Function.prototype.call);
  const PromiseType = Promise;
  const promiseThen = uncurry(Promise.prototype.then);
  const promiseReject = Promise.reject.bind(Promise);
  const promiseResolve = Promise.resolve.bind(Promise);
  const toText = String;
  const stringify = JSON.stringify;
  const isWellFormed = uncurry(String.prototype.isWellFormed);
  const toWellFormed = uncurry(String.prototype.toWellFormed);
  const MapType = Map;
  const mapGet = uncurry(Map.prototype.get);
  const mapSet = uncurry(Map.prototype.set);
  const mapDelete = uncurry(Map.prototype.delete);
  const mapForEach = uncurry(Map.prototype.forEach);
  const addListener = uncurry(EventTarget.prototype.addEventListener);
  const persisted = uncurry(Object.getOwnPropertyDescriptor(PageTransitionEvent.prototype, 'persisted').get);
  const global = globalThis;
  const codeAt = uncurry(String.prototype.charCodeAt);
  const freeze = Object.freeze;
  const defer = setTimeout;
  const keysOf = Object.keys;
  const createObject = Object.create;
  const isArray = Array.isArray;
  const isView = ArrayBuffer.isView;
  const Uint8ArrayType = Uint8Array;
  const dataView = (name) => uncurry(Object.getOwnPropertyDescriptor(DataView.prototype, name).get);
  const viewBuffer = dataView('buffer');
  const viewOffset = dataView('byteOffset');
  const viewLength = dataView('byteLength');

  // Top-level strings at least rawStringThreshold long travel outside the JSON text, as raw
  // UTF-8: a large string costs far more to find inside JSON text than to copy as it is.

  // For an object whose top-level strings are large: [the object without them, {0: key, 1: value,
  // 2: key, ...}], both without a prototype (so "__proto__" is a key like any other, and no
  // setter a page put on a prototype runs); null for any other value.
  function split(args) {
    if (args === null || typeof args !== 'object' || isArray(args) || isView(args)) return null;
    const keys = keysOf(args);
    const rest = createObject(null);
    let raw = null;
    let count = 0;
    for (let i = 0; i < keys.length; i++) {
      const key = keys[i];
      const value = args[key];
      if (typeof value === 'string' && value.length >= rawStringThreshold) {
        if (raw === null) raw = createObject(null);
        raw[count++] = key;
        // A lone surrogate travels as U+FFFD, as TextEncoder writes it.
        raw[count++] = isWellFormed(value) ? value : toWellFormed(value);
      } else {
        rest[key] = value;
      }
    }
    return raw === null ? null : [rest, raw];
  }

  // A DataView's bytes as a Uint8Array, which the native side reads; any other value as it is.
  function bytesOfView(value) {
    try {
      return new Uint8ArrayType(viewBuffer(value), viewOffset(value), viewLength(value));
    } catch (e) {
      return value;
    }
  }

  function hasControlCharacter(text) {
    for (let i = 0; i < text.length; i++) {
      const code = codeAt(text, i);
      if (code < 0x20 || (code >= 0x7f && code <= 0x9f)) return true;
    }
    return false;
  }

  function invoke(cmd, args = {}) {
    return new PromiseType((resolve, reject) => {
      const name = toText(cmd);
      // Names travel back in answers as text: one that no UTF-8 can hold is refused here.
      if (!isWellFormed(name)) {
        reject('command name is not well-formed text');
        return;
      }
      // A name the program would read up to a NUL, or show with a control character in it.
      if (hasControlCharacter(name)) {
        reject('command name has a control character');
        return;
      }
      const value = isView(args) ? bytesOfView(args) : args;
      const parts = split(value);
      send(name, value, parts === null ? null : parts[0], parts === null ? null : parts[1], resolve, reject);
    });
  }

  // Handlers by the id the native side knows them under.
  const handlers = new MapType();
  let nextHandlerId = 1;

  function listen(event, handler) {
    if (typeof handler !== 'function') {
      return promiseReject('listen needs a handler function');
    }
    const name = toText(event);
    const id = nextHandlerId++;
    mapSet(handlers, id, { event: name, handler });
    const unlisten = () => {
      if (!mapDelete(handlers, id)) return promiseResolve(null);
      return invoke('core:event.unlisten', { event: name, handler: id, document: documentId });
    };
    return promiseThen(
      invoke('core:event.listen', { event: name, handler: id, document: documentId }),
      () => unlisten,
      (reason) => {
        mapDelete(handlers, id);
        throw reason;
      }
    );
  }

  // A document shown again from the back/forward cache was gone for the program meanwhile,
  // which then forgot its listeners: it names them again. The listener is this world's first
  // on the window, so no page listener can keep the event from it.
  addListener(global, 'pageshow', (event) => {
    if (!persisted(event)) return;
    mapForEach(handlers, (entry, id) => {
      promiseThen(invoke('core:event.listen', { event: entry.event, handler: id, document: documentId }),
                  undefined, () => {});
    });
  });

  // The payload travels as the JSON text written here, so its keys reach the listeners in the
  // order the page gave them.
  function emit(event, payload) {
    let text;
    try {
      text = stringify(payload === undefined ? null : payload);
    } catch (e) {
      return promiseReject(toText(e && e.message ? e.message : e));
    }
    return invoke('core:event.emit', { event: toText(event), payload_json: text === undefined ? 'null' : text });
  }

  // Runs this document's handlers `ids` (an array the native side parsed from JSON text, so
  // its elements are its own whatever a page did to Array.prototype) for `event`.
  function deliver(ids, event, payload) {
    for (let i = 0; i < ids.length; i++) {
      const id = ids[i];
      const entry = mapGet(handlers, id);
      if (!entry || entry.event !== event) continue;
      try {
        entry.handler({ event, id, payload });
      } catch (e) {
        // One failing handler must not keep the event from the others; the page still sees
        // the error as uncaught.
        defer(() => {
          throw e;
        });
      }
    }
  }

  return [freeze({ invoke, listen, emit }), deliver];
})
