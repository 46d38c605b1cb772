// Internal to the page side's guards: what they tell the program about a frame. The program's
// receiver (platform/windows/guard_state.cpp) reads the same names and types.
#pragma once

#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <string>

#include "ownership/gobject_ptr.h"

namespace page {

// The world of the guards' own scripts in every frame: the page's scripts share its documents
// but none of its objects, so nothing they define or replace reaches what runs there.
WebKitScriptWorld* guard_world();

// The origin of the document `frame` shows ("https://host:port", "null" for an opaque one),
// as the guards' world sees it.
std::string document_origin(WebKitFrame* frame);

// Which frame and page a guard function acts for. Held weakly: a function may be called after
// its frame has gone (page script can keep a detached frame's functions), and then reports
// nothing.
// Handed to the engine with the function (ownership::handed_to_glib, freed by
// ownership::destroy_handed<FrameRef>).
struct FrameRef {
  FrameRef(WebKitWebPage* page, WebKitFrame* frame);
  ~FrameRef();
  FrameRef(const FrameRef&) = delete;
  FrameRef& operator=(const FrameRef&) = delete;

  GWeakRef page;
  GWeakRef frame;
};

// The page and frame `data` (a FrameRef) names, each null once it has gone.
struct ReportedFrame {
  ownership::GRef<WebKitWebPage> page;
  ownership::GRef<WebKitFrame> frame;
};
ReportedFrame reported_frame(gpointer data);

// Sends `name` with `parameters` (floating or owned, consumed) to the program, for the page of
// `page`.
void send_report(WebKitWebPage* page, const char* name, GVariant* parameters);

}  // namespace page
