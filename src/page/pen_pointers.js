"use strict";
// Runs in the page side's own world of every frame, before the document's scripts. The engine
// makes a mouse of a tablet's pen; the program reads the pen's axes from each GDK event and
// sends them here before the engine sends its event, and `take` finds the sample of an engine
// pointer event by its type and screen position. Such an event goes no further, and the page
// gets in its place the same event of type "pen" with the sample's pressure, tilt and buttons
// (32 for an eraser), on the same target. Cancelling it cancels the engine's, so that the
// compatibility mouse events are left out as the standard asks.
(function (take, penId) {
  const retype = (event) => {
    if (!event.isTrusted || event.pointerType !== "mouse") return;
    const sample = take(event.type, event.screenX, event.screenY);
    if (!sample) return;
    event.stopImmediatePropagation();
    const [pressure, tiltX, tiltY, buttons] = sample;
    const eraser = (buttons & 32) !== 0;
    const target = event.composedPath()[0] || event.target;
    const pen = new PointerEvent(event.type, {
      bubbles: true, cancelable: event.cancelable, composed: true, view: event.view,
      screenX: event.screenX, screenY: event.screenY, clientX: event.clientX,
      clientY: event.clientY, ctrlKey: event.ctrlKey, shiftKey: event.shiftKey,
      altKey: event.altKey, metaKey: event.metaKey,
      button: event.type === "pointermove" ? -1 : eraser ? 5 : event.button,
      buttons, pointerId: penId, pointerType: "pen", isPrimary: true, width: 1, height: 1,
      pressure, tiltX: Math.round(tiltX), tiltY: Math.round(tiltY),
    });
    if (!target.dispatchEvent(pen) && event.cancelable) event.preventDefault();
  };
  for (const type of ["pointerdown", "pointermove", "pointerup"]) {
    addEventListener(type, retype, true);
  }
})
