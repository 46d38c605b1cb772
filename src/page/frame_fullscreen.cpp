#include "page/frame_fullscreen.h"

#include <memory>

#include "page/frame_reports.h"

namespace page {

namespace {

// The document's own fullscreenElement: set on this document only when an element of its own
// went full screen (the top document sees the frame's element instead).
constexpr const char* kRefuser = R"js("use strict";
(function () {
  const exit = Document.prototype.exitFullscreen;
  const element = Object.getOwnPropertyDescriptor(Document.prototype, "fullscreenElement").get;
  const apply = Reflect.apply;
  const end = () => {
    if (apply(element, document, []) !== null) apply(exit, document, []).catch(() => {});
  };
  document.addEventListener("fullscreenchange", end, true);
  document.addEventListener("webkitfullscreenchange", end, true);
}))js";

}  // namespace

void refuse_frame_fullscreen(WebKitFrame* frame) {
  if (webkit_frame_is_main_frame(frame)) return;
  std::unique_ptr<JSCContext, decltype(&g_object_unref)> context(
      webkit_frame_get_js_context_for_script_world(frame, guard_world()), &g_object_unref);
  if (!context) return;
  std::unique_ptr<JSCValue, decltype(&g_object_unref)> install(
      jsc_context_evaluate(context.get(), kRefuser, -1), &g_object_unref);
  if (!install || !jsc_value_is_function(install.get())) return;
  g_object_unref(jsc_value_function_call(install.get(), G_TYPE_NONE));
}

}  // namespace page
