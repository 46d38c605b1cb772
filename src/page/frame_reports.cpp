#include "page/frame_reports.h"

#include "ownership/gobject_ptr.h"

#include <memory>

namespace page {

using ownership::GRef;

WebKitScriptWorld* guard_world() {
  // One world for the process, for as long as it lives.
  static WebKitScriptWorld* const world = webkit_script_world_new();
  return world;
}

std::string document_origin(WebKitFrame* frame) {
  auto context =
      GRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, guard_world()));
  if (!context) return "null";
  // The Window's own origin attribute: the document's origin, inherited by about:blank and
  // opaque in a sandbox. In this world no page script can have replaced it.
  auto value = GRef<JSCValue>::adopt(jsc_context_evaluate(context.get(), "self.origin", -1));
  if (!value || !jsc_value_is_string(value.get())) return "null";
  g_autofree char* text = jsc_value_to_string(value.get());
  return text ? text : "null";
}

FrameRef::FrameRef(WebKitWebPage* web_page, WebKitFrame* web_frame) {
  g_weak_ref_init(&page, web_page);
  g_weak_ref_init(&frame, web_frame);
}

FrameRef::~FrameRef() {
  g_weak_ref_clear(&page);
  g_weak_ref_clear(&frame);
}

ReportedFrame reported_frame(gpointer data) {
  auto* ref = static_cast<FrameRef*>(data);
  return {GRef<WebKitWebPage>::adopt(static_cast<WebKitWebPage*>(g_weak_ref_get(&ref->page))),
          GRef<WebKitFrame>::adopt(static_cast<WebKitFrame*>(g_weak_ref_get(&ref->frame)))};
}

void send_report(WebKitWebPage* page, const char* name, GVariant* parameters) {
  // No reply is asked for; messages of one page reach the program in the order they are sent,
  // ahead of any engine message the page sends after them.
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(name, parameters), nullptr,
                                       nullptr, nullptr);
}

}  // namespace page
