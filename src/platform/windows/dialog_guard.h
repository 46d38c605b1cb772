// Internal to the layer: dialogs that pages raise. The window has no address bar, and the
// engine titles every dialog with the top page's address, so a dialog of a framed site would
// read as the panel's own; and a document that raises one as soon as the last is dismissed
// keeps the user from the panel.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

namespace platform {

// Shows the alerts, confirms and prompts of documents the policy admits as the engine does;
// those of any other document, or of one the page side did not name, in a dialog of ours
// titled with that document's origin (or as of an unknown page), never the panel's address.
// Printing is offered to admitted documents only. Documents the policy does not admit share
// three dialogs per top-frame document, whatever frames they make; every further one is
// dismissed unseen until the top frame commits another load. An admitted frame whose fourth
// dialog follows its third within a second has that one and every further one dismissed unseen
// until it has been quiet for a while. Needs the view's guard state (guard_state.h).
void guard_dialogs(WebKitWebView* webview);

}  // namespace platform
