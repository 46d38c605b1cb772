"use strict";
// Runs in the page side's own world of every frame, before the document's scripts. The engine
// makes a mouse of a tablet's pen; the program reads the pen's axes from each GDK event and
// sends them here before the engine sends its event, and `take(type, x, y, consume)` finds the
// sample of an engine pointer event by its type and screen position. Such an event goes no further, and the page
// gets in its place the same event of type "pen" with the sample's pressure, tilt and buttons
// (32 for an eraser), on the same target. Cancelling it cancels the engine's, so that the
// compatibility mouse events are left out as the standard asks.
(function (take, penId) {
  // The engine takes a made event's tilt from its angles only, so the pen's tilt goes in as
  // the angles it stands for (Pointer Events, "converting between tiltX/tiltY and
  // altitudeAngle/azimuthAngle").
  const angles = (tiltX, tiltY) => {
    const x = tiltX * Math.PI / 180, y = tiltY * Math.PI / 180;
    if (Math.abs(tiltX) >= 90 || Math.abs(tiltY) >= 90) return [0, 0];
    if (!tiltX && !tiltY) return [Math.PI / 2, 0];
    if (!tiltX) return [Math.PI / 2 - Math.abs(y), tiltY > 0 ? Math.PI / 2 : 3 * Math.PI / 2];
    if (!tiltY) return [Math.PI / 2 - Math.abs(x), tiltX < 0 ? Math.PI : 0];
    const tanX = Math.tan(x), tanY = Math.tan(y);
    let azimuth = Math.atan2(tanY, tanX);
    if (azimuth < 0) azimuth += 2 * Math.PI;
    return [Math.atan(1 / Math.hypot(tanX, tanY)), azimuth];
  };
  // The engine's boundary events come with the move or press that crosses the boundary, at its
  // place and ahead of it: they are the pen's when that move or press is, whose sample stays
  // for it.
  const boundary = new Set(["pointerover", "pointerenter", "pointerout", "pointerleave"]);
  const retype = (event) => {
    if (!event.isTrusted || event.pointerType !== "mouse") return;
    const x = event.screenX, y = event.screenY;
    const sample = boundary.has(event.type)
      ? take("pointermove", x, y, false) || take("pointerdown", x, y, false)
      : take(event.type, x, y, true);
    if (!sample) return;
    event.stopImmediatePropagation();
    const [pressure, tiltX, tiltY, buttons] = sample;
    const [altitudeAngle, azimuthAngle] = angles(tiltX, tiltY);
    const eraser = (buttons & 32) !== 0;
    const target = event.composedPath()[0] || event.target;
    const pen = new PointerEvent(event.type, {
      bubbles: event.bubbles, cancelable: event.cancelable, composed: true, view: event.view,
      screenX: event.screenX, screenY: event.screenY, clientX: event.clientX,
      clientY: event.clientY, ctrlKey: event.ctrlKey, shiftKey: event.shiftKey,
      altKey: event.altKey, metaKey: event.metaKey,
      button: event.type !== "pointerdown" && event.type !== "pointerup" ? -1
        : eraser ? 5 : event.button,
      buttons, pointerId: penId, pointerType: "pen", isPrimary: true, width: 1, height: 1,
      pressure, tiltX: Math.round(tiltX), tiltY: Math.round(tiltY), altitudeAngle, azimuthAngle,
    });
    if (!target.dispatchEvent(pen) && event.cancelable) event.preventDefault();
  };
  for (const type of ["pointerover", "pointerenter", "pointerdown", "pointermove", "pointerup",
                      "pointerout", "pointerleave"]) {
    addEventListener(type, retype, true);
  }
})
