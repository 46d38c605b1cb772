// Tells the program which navigations of the top frame its own document starts.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace page {

// For the top frame's new document in `frame`: each navigation to another document that the
// engine announces to it (those the document itself, or a document of its origin, starts, never
// one a frame of another origin starts) is reported to the program before the engine asks the
// program whether it may go on: "guard.top-navigation" (ss), the document's origin and the
// address. Inner frames report nothing.
void report_top_navigations(WebKitWebPage* page, WebKitFrame* frame);

}  // namespace page
