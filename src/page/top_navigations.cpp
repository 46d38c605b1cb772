/*
 * Gives a script in the top document's guard world a native function to call with an address. Each
 * call first records the address for the request check in top_loads.cpp, then reports it to the
 * program.
 */
#include "page/top_navigations.h"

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

void report_navigation(const char* address, gpointer data) {
  auto [page, frame] = reported_frame(data);
  if (!page || !frame || !address) return;
  // Without this entry, the check would turn the load down when the policy admits the shown
  // document. It is kept without its fragment, while the report below carries the address as
  // given.
  note_top_document_navigation(page.get(), address);
  // Read at call time, so it is the origin of the document the frame shows then.
  const std::string origin = document_origin(frame.get());
  send_report(page.get(), protocol::kGuardTopNavigation.name,
              g_variant_new("(ss)", origin.c_str(), address));
}

}  // namespace

void report_top_navigations(WebKitWebPage* page, WebKitFrame* frame) {
  if (!webkit_frame_is_main_frame(frame)) return;
  auto context =
      GRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, guard_world()));
  if (!context) return;
  auto install =
      run_script(context.get(), embedded::top_navigations_js, "orvel-page:top_navigations.js");
  auto report = GRef<JSCValue>::adopt(
      jsc_value_new_function(context.get(), nullptr, G_CALLBACK(report_navigation),
                             handed_to_glib(std::make_unique<FrameRef>(page, frame)),
                             &destroy_handed<FrameRef>, G_TYPE_NONE, 1, G_TYPE_STRING));
  if (!install || !jsc_value_is_function(install.get())) return;
  GRef<JSCValue>::adopt(
      jsc_value_function_call(install.get(), JSC_TYPE_VALUE, report.get(), G_TYPE_NONE));
}

}  // namespace page
