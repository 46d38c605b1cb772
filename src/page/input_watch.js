// The input watch, run by the page side (input_watch.cpp) in the guards' own world of every frame
// and applied to the native functions that report a trusted input and any click in the frame.
// Capture-phase listeners on the window, added before any page script has run, come first
// for every event of the document; only the engine's own events are trusted. A touch counts as
// the press it is: where the page side makes the pointer and mouse events of a touch, those are
// not trusted, but the touch is.
"use strict";
(function (report, reportClick) {
  const listener = (event) => { if (event.isTrusted) report(); };
  for (const type of ["pointerdown", "mousedown", "touchstart", "keydown"]) {
    addEventListener(type, listener, true);
  }
  // Every click, a script's too: the engine opens a file or colour chooser as what a click on
  // such an input does, after the click has gone through the document it was dispatched in.
  addEventListener("click", () => reportClick(), true);
})
