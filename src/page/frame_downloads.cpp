/*
 * Works out whether a document is foreign to the top document and passes that one flag to a script
 * run in the guard world.
 */
#include "page/frame_downloads.h"

#include <string>

#include "ownership/gobject_ptr.h"
#include "page/frame_reports.h"
#include "page/scripts.h"
#include "page/top_loads.h"

namespace page {

using ownership::GRef;

void guard_link_downloads(WebKitWebPage* page, WebKitFrame* frame) {
  bool foreign = false;
  if (!webkit_frame_is_main_frame(frame)) {
    const std::string top = top_document_origin(page);
    const std::string origin = document_origin(frame);
    // Opaque origins all serialize as "null", so equal strings prove nothing there: "null" inside
    // "null" still counts as foreign.
    foreign = top == "null" || origin == "null" || origin != top;
  }
  auto context =
      GRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, guard_world()));
  if (!context) return;
  auto install =
      run_script(context.get(), embedded::frame_downloads_js, "orvel-page:frame_downloads.js");
  if (!install || !jsc_value_is_function(install.get())) return;
  GRef<JSCValue>::adopt(
      jsc_value_function_call(install.get(), G_TYPE_BOOLEAN, foreign ? TRUE : FALSE, G_TYPE_NONE));
}

}  // namespace page
