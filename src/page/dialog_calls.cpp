/*
 * Runs a script in a new window and hands it four native callbacks through which it reaches the
 * program. Each callback turns its stored data back into a page and a frame, sends nothing if
 * either is missing, and otherwise reports that frame. Where an origin is sent, it is read at the
 * time of the call, not at installation.
 */
#include "page/dialog_calls.h"

#include <memory>
#include <string>

#include "ownership/gobject_ptr.h"
#include "page/frame_reports.h"
#include "page/input_watch.h"
#include "page/scripts.h"
#include "protocol/channel.h"

namespace page {

using ownership::destroy_handed;
using ownership::GRef;
using ownership::handed_to_glib;

namespace {

void report_dialog(gpointer data) {
  ReportedFrame frame = reported_frame(data);
  if (!frame.page || !frame.frame) return;
  const std::string origin = document_origin(frame.frame.get());
  // The "t" in the format takes a 64-bit value from the argument list, so the frame id must stay a
  // guint64.
  send_report(frame.page.get(), protocol::kGuardDialog.name,
              g_variant_new("(ts)", webkit_frame_get_id(frame.frame.get()), origin.c_str()));
}

void report_print(gpointer data) {
  ReportedFrame frame = reported_frame(data);
  if (!frame.page || !frame.frame) return;
  const std::string origin = document_origin(frame.frame.get());
  send_report(frame.page.get(), protocol::kGuardPrint.name,
              g_variant_new("(ts)", webkit_frame_get_id(frame.frame.get()), origin.c_str()));
}

void report_picker(gpointer data) {
  ReportedFrame frame = reported_frame(data);
  if (frame.page && frame.frame) report_picker_call(frame.page.get(), frame.frame.get());
}

void report_dialog_end(gpointer data) {
  ReportedFrame frame = reported_frame(data);
  if (!frame.page || !frame.frame) return;
  send_report(frame.page.get(), protocol::kGuardDialogEnd.name,
              g_variant_new("(t)", webkit_frame_get_id(frame.frame.get())));
}

}  // namespace

void wrap_dialog_calls(WebKitWebPage* page, WebKitFrame* frame) {
  auto context = GRef<JSCContext>::adopt(webkit_frame_get_js_context(frame));
  if (!context) return;
  auto install = run_script(context.get(), embedded::dialog_calls_js, "orvel-page:dialog_calls.js");
  if (!install || !jsc_value_is_function(install.get())) return;
  // Every function made here owns a FrameRef of its own, which destroy_handed frees along with the
  // function; one shared by all four would be freed four times.
  auto native = [&](GCallback callback) {
    return GRef<JSCValue>::adopt(jsc_value_new_function(
        context.get(), nullptr, callback, handed_to_glib(std::make_unique<FrameRef>(page, frame)),
        &destroy_handed<FrameRef>, G_TYPE_NONE, 0));
  };
  auto report = native(G_CALLBACK(report_dialog));
  auto end = native(G_CALLBACK(report_dialog_end));
  auto print = native(G_CALLBACK(report_print));
  auto picker = native(G_CALLBACK(report_picker));
  // The script tells the callbacks apart by position alone: start, end, print, picker. Both sides
  // must change together.
  GRef<JSCValue>::adopt(jsc_value_function_call(
      install.get(), JSC_TYPE_VALUE, report.get(), JSC_TYPE_VALUE, end.get(), JSC_TYPE_VALUE,
      print.get(), JSC_TYPE_VALUE, picker.get(), G_TYPE_NONE));
}

}  // namespace page
