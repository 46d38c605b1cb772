// Internal to the layer: closing the window asks the page first, as a browser does. A page
// that armed beforeunload gets the program's leave-page question, and the user decides.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace platform {

// From now on a close of `window` (the window manager's, the user's) runs the page's
// beforeunload through the engine's try-close, and the window goes only when the page lets it
// or the user chooses to leave. A second close while the question is up, or while the page has
// not answered the first, and any close while `ending` says the program is ending (a
// termination signal), close at once. Needs the view's guard state (guard_state.h).
void ask_page_before_close(GtkWindow* window, WebKitWebView* view, std::function<bool()> ending);

}  // namespace platform
