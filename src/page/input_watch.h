// Internal to the page side's guards: which document the user's input lands in.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace page {

// Reports to the program ("guard.input": the document's origin, whether it is the top
// frame's, and the top document's origin) every trusted pointer, touch or key press that
// reaches the document `frame` has just got. The listener runs in the guards' own world, ahead of
// every listener of the page's, and only the engine makes an event trusted. Every click
// dispatched in the document, trusted or not, is reported the same way as "guard.click".
void watch_inputs(WebKitWebPage* page, WebKitFrame* frame);

// Reports, as "guard.click", what opens a chooser without a click: a picker asked for by a
// script of the document `frame` shows.
void report_picker_call(WebKitWebPage* page, WebKitFrame* frame);

}  // namespace page
