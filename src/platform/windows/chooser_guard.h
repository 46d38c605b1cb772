// Internal to the layer: file and colour choosers that pages ask for. The engine names no frame
// when it asks for one, and opens one for a frame of another site that clicks its own file
// input while the user's click on the panel is being handled; the file the user picks would
// go to that site.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

namespace platform {

// Cancels the file or colour chooser a page asks for unless the press or click that leads to
// it (the latest one the page side reported, a script's click included: the engine opens a
// chooser as what a click on the input does) went to a document the policy admits; one line
// on stderr names the refused document's origin. Connect ahead of the handlers that show a
// chooser. Needs the view's guard state (guard_state.h).
void guard_choosers(WebKitWebView* webview);

}  // namespace platform
