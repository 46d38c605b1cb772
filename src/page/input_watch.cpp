#include "page/input_watch.h"

#include <memory>
#include <string>

#include "page/frame_reports.h"
#include "url/url.h"

namespace page {

namespace {

// Capture-phase listeners on the window, added before any page script has run, come first
// for every event of the document; only the engine's own events are trusted.
constexpr const char* kWatcher = R"js("use strict";
(function (report, reportClick) {
  const listener = (event) => { if (event.isTrusted) report(); };
  for (const type of ["pointerdown", "mousedown", "keydown"]) {
    addEventListener(type, listener, true);
  }
  // Every click, a script's too: the engine opens a file or colour chooser as what a click on
  // such an input does, after the click has gone through the document it was dispatched in.
  addEventListener("click", () => reportClick(), true);
}))js";

void report_event(const char* name, gpointer data) {
  auto* ref = static_cast<FrameRef*>(data);
  std::unique_ptr<WebKitWebPage, decltype(&g_object_unref)> page(
      static_cast<WebKitWebPage*>(g_weak_ref_get(&ref->page)), &g_object_unref);
  std::unique_ptr<WebKitFrame, decltype(&g_object_unref)> frame(
      static_cast<WebKitFrame*>(g_weak_ref_get(&ref->frame)), &g_object_unref);
  if (!page || !frame) return;
  const std::string origin = document_origin(frame.get());
  const bool top = webkit_frame_is_main_frame(frame.get());
  // The top frame's address, as its origin: the top document itself may be in no frame this
  // process can reach, and what is compared is only whether the two differ.
  std::string top_origin = origin;
  if (!top) {
    const char* uri = webkit_web_page_get_uri(page.get());
    auto parsed = url::parse(uri ? uri : "");
    top_origin = parsed ? parsed->origin() : "null";
  }
  send_report(page.get(), name, g_variant_new("(sbs)", origin.c_str(), top, top_origin.c_str()));
}

void report_input(gpointer data) { report_event("guard.input", data); }

void report_click(gpointer data) { report_event("guard.click", data); }

}  // namespace

void watch_inputs(WebKitWebPage* page, WebKitFrame* frame) {
  std::unique_ptr<JSCContext, decltype(&g_object_unref)> context(
      webkit_frame_get_js_context_for_script_world(frame, guard_world()), &g_object_unref);
  if (!context) return;
  std::unique_ptr<JSCValue, decltype(&g_object_unref)> install(
      jsc_context_evaluate(context.get(), kWatcher, -1), &g_object_unref);
  std::unique_ptr<JSCValue, decltype(&g_object_unref)> report(
      jsc_value_new_function(context.get(), nullptr, G_CALLBACK(report_input),
                             new_frame_ref(page, frame), free_frame_ref, G_TYPE_NONE, 0),
      &g_object_unref);
  std::unique_ptr<JSCValue, decltype(&g_object_unref)> report_clicks(
      jsc_value_new_function(context.get(), nullptr, G_CALLBACK(report_click),
                             new_frame_ref(page, frame), free_frame_ref, G_TYPE_NONE, 0),
      &g_object_unref);
  if (!install || !jsc_value_is_function(install.get())) return;
  g_object_unref(jsc_value_function_call(install.get(), JSC_TYPE_VALUE, report.get(),
                                         JSC_TYPE_VALUE, report_clicks.get(), G_TYPE_NONE));
}

}  // namespace page
