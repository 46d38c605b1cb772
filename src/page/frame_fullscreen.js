// The full-screen refuser, run by the page side (frame_fullscreen.cpp) in the guards' own world
// of every inner frame. It reads the document's own fullscreenElement: set on this document only
// when an element of its own went full screen (the top document sees the frame's element
// instead), and then ends that full screen at once.
"use strict";
(function () {
  const exit = Document.prototype.exitFullscreen;
  const element = Object.getOwnPropertyDescriptor(Document.prototype, "fullscreenElement").get;
  const apply = Reflect.apply;
  const end = () => {
    if (apply(element, document, []) !== null) apply(exit, document, []).catch(() => {});
  };
  document.addEventListener("fullscreenchange", end, true);
  document.addEventListener("webkitfullscreenchange", end, true);
})
