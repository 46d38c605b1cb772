/*
 * Runs a script in the guard world of an inner frame and calls the function it yields; the main
 * frame is left alone.
 */
#include "page/frame_fullscreen.h"

#include "ownership/gobject_ptr.h"
#include "page/frame_reports.h"
#include "page/scripts.h"

namespace page {

using ownership::GRef;

void refuse_frame_fullscreen(WebKitFrame* frame) {
  if (webkit_frame_is_main_frame(frame)) return;
  auto context =
      GRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, guard_world()));
  if (!context) return;
  auto install =
      run_script(context.get(), embedded::frame_fullscreen_js, "orvel-page:frame_fullscreen.js");
  // Without a function to call, nothing is installed in this frame.
  if (!install || !jsc_value_is_function(install.get())) return;
  GRef<JSCValue>::adopt(jsc_value_function_call(install.get(), G_TYPE_NONE));
}

}  // namespace page
