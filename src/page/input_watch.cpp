/*
 * Runs a script in the guards' world of a new document and turns its calls back into messages to
 * the program. The script gets two native functions, one for input and one for clicks, each with a
 * weak reference to its page and frame that is resolved at call time. A picker call needs no
 * script and joins the same path at its last step, so it reads just like a click.
 */
#include "page/input_watch.h"

#include <memory>
#include <string>

#include "ownership/gobject_ptr.h"
#include "page/frame_reports.h"
#include "page/scripts.h"
#include "page/top_loads.h"
#include "protocol/channel.h"

namespace page {

using ownership::destroy_handed;
using ownership::GRef;
using ownership::handed_to_glib;

namespace {

void report_in(const char* name, WebKitWebPage* page, WebKitFrame* frame) {
  const std::string origin = document_origin(frame);
  const bool top = webkit_frame_is_main_frame(frame);
  // A top document is its own top, so both origins are then equal; an inner frame's report pairs
  // its origin with that of the top frame noted in top_loads.cpp.
  const std::string top_origin = top ? origin : top_document_origin(page);
  send_report(page, name, g_variant_new("(sbs)", origin.c_str(), top, top_origin.c_str()));
}

void report_event(const char* name, gpointer data) {
  // These strong references keep both objects alive until the report is sent.
  ReportedFrame reported = reported_frame(data);
  if (reported.page && reported.frame) report_in(name, reported.page.get(), reported.frame.get());
}

void report_input(gpointer data) { report_event(protocol::kGuardInput.name, data); }

void report_click(gpointer data) { report_event(protocol::kGuardClick.name, data); }

}  // namespace

void report_picker_call(WebKitWebPage* page, WebKitFrame* frame) {
  report_in(protocol::kGuardClick.name, page, frame);
}

void watch_inputs(WebKitWebPage* page, WebKitFrame* frame) {
  auto context =
      GRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, guard_world()));
  if (!context) return;
  auto install = run_script(context.get(), embedded::input_watch_js, "orvel-page:input_watch.js");
  auto report = GRef<JSCValue>::adopt(
      jsc_value_new_function(context.get(), nullptr, G_CALLBACK(report_input),
                             handed_to_glib(std::make_unique<FrameRef>(page, frame)),
                             &destroy_handed<FrameRef>, G_TYPE_NONE, 0));
  // Needs a FrameRef of its own: each function frees the one it was given.
  auto report_clicks = GRef<JSCValue>::adopt(
      jsc_value_new_function(context.get(), nullptr, G_CALLBACK(report_click),
                             handed_to_glib(std::make_unique<FrameRef>(page, frame)),
                             &destroy_handed<FrameRef>, G_TYPE_NONE, 0));
  if (!install || !jsc_value_is_function(install.get())) return;
  GRef<JSCValue>::adopt(jsc_value_function_call(install.get(), JSC_TYPE_VALUE, report.get(),
                                                JSC_TYPE_VALUE, report_clicks.get(), G_TYPE_NONE));
}

}  // namespace page
