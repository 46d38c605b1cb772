// Answers the panel's postMessage speech protocol ("orvel.tts.*") with the desktop's native
// speech. Injected at document start into the top frame only, before the page's own scripts.
// The panel is the top frame, so what it posts to its parent arrives on this very window.
(() => {
  "use strict";

  // A second evaluation in the same window must not add a second listener.
  if (window.__ORVEL_DESKTOP_BRIDGE_INSTALLED__) return;
  window.__ORVEL_DESKTOP_BRIDGE_INSTALLED__ = true;
  window.__ORVEL_DESKTOP__ = true;

  // Every built-in the bridge calls later, taken now, while they are still the engine's own:
  // what a page replaces afterwards (Function.prototype.call, String.prototype methods, URL,
  // Promise) takes no part in answering it.
  const apply = Reflect.apply;
  const PromiseType = Promise;
  const resolved = Promise.resolve.bind(Promise);
  const promiseThen = Promise.prototype.then;
  const URLType = URL;
  const hostnameOf = Object.getOwnPropertyDescriptor(URL.prototype, "hostname").get;
  const slice = String.prototype.slice;
  const trim = String.prototype.trim;
  const startsWith = String.prototype.startsWith;
  const endsWith = String.prototype.endsWith;
  const toBoolean = Boolean;
  const postMessageTo = window.postMessage;
  const self = window;

  // Filled in by the build from its product-domain setting.
  const PRODUCT_DOMAIN = "@ORVEL_PRODUCT_DOMAIN@";
  const PREFIX = "orvel.tts.";
  // Counted in UTF-16 code units, as String.prototype.slice counts.
  const MAX_TEXT = 400;

  // Asked at most once per page load; a negative or failed answer stays for the page's life.
  let nativeTtsProbed = false;
  let nativeTtsAvailable = false;

  // The page's own origin, the product domain and its subdomains at any depth, and local
  // development servers. Scheme and port play no part, so http and https of a host are alike.
  function isTrustedOrigin(origin) {
    if (origin === window.location.origin) return true;
    let host;
    try {
      host = apply(hostnameOf, new URLType(origin), []);
    } catch {
      return false; // "null", "" and other unparsable origins
    }
    return (
      host === PRODUCT_DOMAIN ||
      apply(endsWith, host, ["." + PRODUCT_DOMAIN]) ||
      host === "localhost" ||
      host === "127.0.0.1"
    );
  }

  // Looked up at every call: the page may replace or remove the interface at any time, and a
  // page without it simply has no native speech. Returns the invocation's promise, or null.
  function invoke(cmd, args) {
    try {
      const ipc = window.__ORVEL_IPC__;
      if (!ipc) return null;
      const call = ipc.invoke;
      if (typeof call !== "function") return null;
      return apply(call, ipc, [cmd, args]);
    } catch {
      return null;
    }
  }

  // Fire and forget: a rejected speak or stop must not surface as an unhandled rejection.
  function ignoreAnswer(answer) {
    try {
      if (answer && typeof answer.then === "function") {
        apply(answer instanceof PromiseType ? promiseThen : answer.then, answer, [undefined, () => {}]);
      }
    } catch {
      // a hostile thenable; nothing to do
    }
  }

  // Resolves with whether native speech is available; never rejects. While the first question
  // is pending, later callers get the value held so far (false).
  function probeNativeTts() {
    if (nativeTtsProbed) return resolved(nativeTtsAvailable);
    nativeTtsProbed = true;

    const answer = invoke("tts_available", {});
    let then;
    try {
      then = answer ? answer.then : undefined;
    } catch {
      then = undefined;
    }
    if (typeof then !== "function") {
      nativeTtsAvailable = false;
      return resolved(false);
    }

    return new PromiseType((resolve) => {
      let settled = false;
      const settle = (value) => {
        if (settled) return;
        settled = true;
        nativeTtsAvailable = value;
        resolve(value);
      };
      try {
        apply(answer instanceof PromiseType ? promiseThen : then, answer, [
          (value) => settle(toBoolean(value)),
          () => settle(false),
        ]);
      } catch {
        settle(false);
      }
    });
  }

  function speak(data) {
    const text =
      typeof data.text === "string" ? apply(trim, apply(slice, data.text, [0, MAX_TEXT]), []) : "";
    if (!text) return;
    const lang = typeof data.lang === "string" ? data.lang : "fa-IR";
    const rate = typeof data.rate === "number" && data.rate > 0 && data.rate <= 2 ? data.rate : 1.0;
    apply(promiseThen, probeNativeTts(), [(available) => {
      if (available) ignoreAnswer(invoke("tts_speak", { text, lang, rate }));
    }]);
  }

  function stop() {
    // A stop never asks; before a positive answer there is nothing native to stop.
    if (nativeTtsAvailable) ignoreAnswer(invoke("tts_stop", {}));
  }

  function ping(event) {
    const target = event.source || self;
    const targetOrigin = event.origin === "null" ? "*" : event.origin;
    apply(promiseThen, probeNativeTts(), [(available) => {
      if (!available) return;
      try {
        // The window's own postMessage when the source is this window; a frame's window
        // (another realm) is reached through its own.
        apply(target === self ? postMessageTo : target.postMessage, target,
              [{ type: PREFIX + "pong" }, targetOrigin]);
      } catch {
        // the sender went away, or its source cannot take a target origin
      }
    }]);
  }

  function onMessage(event) {
    const data = event.data;
    if (!data || typeof data.type !== "string" || !apply(startsWith, data.type, [PREFIX])) return;
    if (!isTrustedOrigin(event.origin)) return;
    switch (data.type) {
      case PREFIX + "speak":
        speak(data);
        break;
      case PREFIX + "stop":
        stop();
        break;
      case PREFIX + "ping":
        ping(event);
        break;
      default:
        // Anything else under the prefix, our own pong included: in this window the pong is
        // delivered to the same window it was posted from.
        break;
    }
  }

  window.addEventListener("message", (event) => {
    // Page scripts can dispatch their own MessageEvents with any data, getters that throw
    // among them; nothing from here may reach the page as an exception.
    try {
      onMessage(event);
    } catch {
      // ignored
    }
  });
})();
