#include "page/guards.h"

#include "page/dialog_calls.h"
#include "page/frame_downloads.h"
#include "page/frame_fullscreen.h"
#include "page/frame_reports.h"
#include "page/input_watch.h"
#include "page/pointer_input.h"
#include "page/top_loads.h"
#include "page/top_navigations.h"

namespace page {

namespace {

// Emitted for the page's own world of every frame, each time a new document gets its window
// and before any of its scripts runs.
void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
  if (webkit_frame_is_main_frame(frame)) note_top_document(page, frame);
  watch_inputs(page, frame);
  wrap_dialog_calls(page, frame);
  add_pointer_input(page, frame);
  refuse_frame_fullscreen(frame);
  guard_link_downloads(page, frame);
  report_top_navigations(page, frame);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) { guard_top_loads(page); }

}  // namespace

void install_guards(WebKitWebExtension* extension, GVariant*) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), nullptr);
}

}  // namespace page
