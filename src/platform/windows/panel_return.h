// Internal to the layer: the keys and the mouse's back button that bring the panel back while
// the window shows a page of another site.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace platform {

// While `strip` is shown, Alt+Home, Alt+Left, the keyboard's Back key and mouse button 8 (the
// mouse's back button) give `strip` the response `response`, as its button does, whether the
// key lands in the page or on the strip. They are taken before the page sees them: a page of
// another site cannot keep the user from the panel by taking the key itself. Otherwise they go
// to the page as ever.
void return_to_panel_on_back_keys(WebKitWebView* webview, GtkInfoBar* strip, int response);

}  // namespace platform
