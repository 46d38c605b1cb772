"use strict";
// Runs in the page side's own world of every frame, before the document's scripts, on engines
// that give pages touch events but no pointer events of them. Each touch point becomes a
// pointer of type "touch" as the Pointer Events standard describes: over, enter and down on the
// touched element, which holds the pointer (implicit capture) until it is released, moves, up
// or cancel, then out and leave, and a tap's compatibility mouse events unless the page
// cancelled its pointerdown. Where the touch lands on `touch-action: none` the touch events are
// cancelled, so the engine neither pans, scrolls, zooms nor taps there; elsewhere it does, and
// the pointer is cancelled once the finger pans. Listeners here are the first of every event;
// page script reaches none of this world's objects.
(function (firstId, longPressMs) {
  // The engine's own drag threshold: further than this a touch pans (GTK's default).
  const slop = 8;
  const pointers = new Map();
  let nextId = firstId + 1;
  let primaryDown = false;
  // An engine that makes touch pointers itself is left to do so.
  let engineDoes = false;

  addEventListener("pointerdown", (event) => {
    if (event.isTrusted && event.pointerType === "touch") engineDoes = true;
  }, true);

  // Where this touch sequence's fingers went down and came up: the engine makes mouse input of
  // touches there (a tap, a press of fingers it did not pan with), whose pointer events would
  // be a second pointer for the same finger. Those go no further; the mouse events go too where
  // the page side makes its own (on touch-action: none). The first mouse event elsewhere ends
  // the sequence's hold on them.
  const spots = [];
  const spotOf = (event) => spots.find((spot) => Math.abs(spot.x - event.screenX) <= 1 &&
                                                 Math.abs(spot.y - event.screenY) <= 1);
  const stopPointer = (event) => {
    if (!event.isTrusted || event.pointerType !== "mouse" || !spots.length) return;
    if (spotOf(event)) event.stopImmediatePropagation();
    else spots.length = 0;
  };
  const stopMouse = (event) => {
    if (!event.isTrusted || !spots.length) return;
    const spot = spotOf(event);
    if (!spot) {
      spots.length = 0;
    } else if (spot.none) {
      event.stopImmediatePropagation();
      event.preventDefault();
    }
  };
  for (const type of ["pointerover", "pointerenter", "pointerdown", "pointermove", "pointerup",
                      "pointercancel", "pointerout", "pointerleave"]) {
    addEventListener(type, stopPointer, true);
  }
  for (const type of ["mousemove", "mousedown", "mouseup", "click", "dblclick", "contextmenu"]) {
    addEventListener(type, stopMouse, true);
  }

  // The engine leaves a touch alone once the page has cancelled its touchstart, but its own
  // gestures run in the program as the touches come, and a move that comes before that answer
  // may be turned into wheel events. While a finger is down on touch-action: none, those reach
  // no listener of the page's. The listener is passive, so that scrolling with a mouse never
  // waits for the page; such an early wheel event may still scroll a scrollable document.
  let wheelHeld = false;
  addEventListener("wheel", (event) => {
    if (wheelHeld && event.isTrusted) event.stopImmediatePropagation();
  }, {capture: true, passive: true});
  const holdWheel = (hold) => { wheelHeld = hold; };

  const touchActionNone = (node) => {
    for (let element = node instanceof Element ? node : node?.parentElement; element;
         element = element.parentElement || element.getRootNode()?.host) {
      if (getComputedStyle(element).touchAction === "none") return true;
    }
    return false;
  };

  const init = (pointer, touch, type, extra) => {
    const down = type !== "pointerup" && type !== "pointercancel" && type !== "pointerout" &&
                 type !== "pointerleave";
    const radiusX = touch.radiusX || 0, radiusY = touch.radiusY || 0;
    return Object.assign({
      bubbles: type !== "pointerenter" && type !== "pointerleave",
      cancelable: type !== "pointerenter" && type !== "pointerleave" && type !== "pointercancel" &&
                  type !== "gotpointercapture" && type !== "lostpointercapture",
      composed: true, view: window,
      pointerId: pointer.id, pointerType: "touch", isPrimary: pointer.primary,
      clientX: touch.clientX, clientY: touch.clientY,
      screenX: touch.screenX, screenY: touch.screenY,
      width: radiusX ? 2 * radiusX : 1, height: radiusY ? 2 * radiusY : 1,
      pressure: down ? (touch.force || 0.5) : 0,
      button: type === "pointerdown" || type === "pointerup" ? 0 : -1,
      buttons: down ? 1 : 0,
    }, extra);
  };

  const fire = (target, type, pointer, touch, extra) =>
    target.dispatchEvent(new PointerEvent(type, init(pointer, touch, type, extra)));

  // The element and its ancestors, outermost last, across shadow roots.
  const chain = (element) => {
    const list = [];
    for (let node = element; node; node = node.parentNode || node.host) {
      if (node instanceof Element) list.push(node);
    }
    return list;
  };

  const enter = (pointer, touch, element) => {
    fire(element, "pointerover", pointer, touch);
    const old = new Set(pointer.over ? chain(pointer.over) : []);
    const entered = chain(element).filter((node) => !old.has(node));
    for (let i = entered.length - 1; i >= 0; i--) fire(entered[i], "pointerenter", pointer, touch);
    pointer.over = element;
  };

  const leave = (pointer, touch, next) => {
    const element = pointer.over;
    if (!element) return;
    fire(element, "pointerout", pointer, touch);
    const kept = new Set(next ? chain(next) : []);
    for (const node of chain(element)) {
      if (!kept.has(node)) fire(node, "pointerleave", pointer, touch);
    }
    pointer.over = null;
  };

  const mouse = (target, type, touch, button, buttons) =>
    target.dispatchEvent(new MouseEvent(type, {
      bubbles: true, cancelable: true, composed: true, view: window, detail: 1,
      clientX: touch.clientX, clientY: touch.clientY, screenX: touch.screenX,
      screenY: touch.screenY, button, buttons,
    }));

  // A capture asked for by the page (page_touch_support.js) takes effect at the pointer's next
  // event, as the standard has it.
  const listenForCapture = (pointer) => {
    pointer.onCapture = (event) => {
      event.stopImmediatePropagation();
      pointer.pending = event.composedPath()[0];
    };
    pointer.onRelease = (event) => {
      event.stopImmediatePropagation();
      const holder = pointer.pending === undefined ? pointer.capture : pointer.pending;
      if (holder === event.composedPath()[0]) pointer.pending = null;
    };
    addEventListener("orvel-pointer-capture-" + pointer.id, pointer.onCapture, true);
    addEventListener("orvel-pointer-release-" + pointer.id, pointer.onRelease, true);
  };

  const settleCapture = (pointer, touch) => {
    if (pointer.pending === undefined) return;
    const next = pointer.pending;
    pointer.pending = undefined;
    if (next === pointer.capture) return;
    if (pointer.capture) fire(pointer.capture, "lostpointercapture", pointer, touch);
    pointer.capture = next && next.isConnected ? next : null;
    if (pointer.capture) fire(pointer.capture, "gotpointercapture", pointer, touch);
  };

  const end = (pointer, touch, type) => {
    settleCapture(pointer, touch);
    clearTimeout(pointer.longPress);
    const target = pointer.capture || pointer.over;
    if (target) fire(target, type, pointer, touch);
    if (pointer.capture) fire(pointer.capture, "lostpointercapture", pointer, touch);
    pointer.capture = null;
    leave(pointer, touch, null);
    removeEventListener("orvel-pointer-capture-" + pointer.id, pointer.onCapture, true);
    removeEventListener("orvel-pointer-release-" + pointer.id, pointer.onRelease, true);
    if (pointer.primary) primaryDown = false;
    pointer.done = true;
  };

  const hit = (touch) => document.elementFromPoint(touch.clientX, touch.clientY);

  addEventListener("touchstart", (event) => {
    if (engineDoes || !event.isTrusted) return;
    let none = false;
    if (!pointers.size) spots.length = 0;
    for (const touch of event.changedTouches) {
      const target = touch.target instanceof Element ? touch.target : hit(touch);
      if (!target || pointers.has(touch.identifier)) continue;
      const pointer = {id: nextId++, primary: !primaryDown, over: null, capture: null,
                       pending: undefined, none: touchActionNone(target), moved: false,
                       longPressed: false, cancelled: false, x: touch.clientX, y: touch.clientY,
                       done: false};
      if (pointer.primary) primaryDown = true;
      pointers.set(touch.identifier, pointer);
      spots.push({x: touch.screenX, y: touch.screenY, none: pointer.none});
      none = none || pointer.none;
      listenForCapture(pointer);
      enter(pointer, touch, target);
      // Implicit capture: a touch's pointer belongs to the element it went down on, unless the
      // page's pointerdown listeners say otherwise.
      pointer.pending = target;
      pointer.cancelled = !fire(target, "pointerdown", pointer, touch);
      settleCapture(pointer, touch);
      if (pointer.none && pointer.primary) {
        // Where the engine is kept out, the page side says when a still finger asks for the
        // context menu; elsewhere the engine's own long press does.
        pointer.longPress = setTimeout(() => {
          if (pointer.done || pointer.moved) return;
          pointer.longPressed = true;
          const at = pointer.capture || pointer.over;
          if (at) mouse(at, "contextmenu", {clientX: pointer.x, clientY: pointer.y,
                                            screenX: pointer.sx, screenY: pointer.sy}, 2, 0);
        }, longPressMs);
        pointer.sx = touch.screenX;
        pointer.sy = touch.screenY;
      }
    }
    if (none) {
      event.preventDefault();
      holdWheel(true);
    }
  }, {capture: true, passive: false});

  addEventListener("touchmove", (event) => {
    if (engineDoes || !event.isTrusted) return;
    let none = false;
    for (const touch of event.changedTouches) {
      const pointer = pointers.get(touch.identifier);
      if (!pointer || pointer.done) continue;
      none = none || pointer.none;
      if (!pointer.moved && Math.hypot(touch.clientX - pointer.x, touch.clientY - pointer.y) > slop) {
        pointer.moved = true;
        clearTimeout(pointer.longPress);
        if (!pointer.none) {
          // The engine pans from here on: the pointer is the page's no longer.
          end(pointer, touch, "pointercancel");
          continue;
        }
      }
      settleCapture(pointer, touch);
      if (!pointer.capture) {
        const under = hit(touch);
        if (under !== pointer.over) {
          leave(pointer, touch, under);
          if (under) enter(pointer, touch, under);
        }
      }
      const target = pointer.capture || pointer.over;
      if (target) fire(target, "pointermove", pointer, touch);
    }
    if (none) event.preventDefault();
  }, {capture: true, passive: false});

  const finish = (event, type) => {
    if (engineDoes || !event.isTrusted) return;
    let none = false;
    for (const touch of event.changedTouches) {
      const pointer = pointers.get(touch.identifier);
      if (!pointer) continue;
      pointers.delete(touch.identifier);
      spots.push({x: touch.screenX, y: touch.screenY, none: pointer.none});
      if (pointer.done) continue;
      none = none || pointer.none;
      end(pointer, touch, type);
      // A tap's mouse events, where the engine was kept from making its own.
      if (type === "pointerup" && pointer.none && pointer.primary && !pointer.cancelled &&
          !pointer.moved && !pointer.longPressed) {
        const at = hit(touch);
        if (at) {
          mouse(at, "mousemove", touch, 0, 0);
          if (mouse(at, "mousedown", touch, 0, 1)) at.focus?.();
          mouse(at, "mouseup", touch, 0, 0);
          mouse(at, "click", touch, 0, 0);
        }
      }
    }
    if (none && event.cancelable) event.preventDefault();
    if (!pointers.size) holdWheel(false);
  };
  addEventListener("touchend", (event) => finish(event, "pointerup"),
                   {capture: true, passive: false});
  addEventListener("touchcancel", (event) => finish(event, "pointercancel"),
                   {capture: true, passive: false});
})
