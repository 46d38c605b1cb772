// Internal to the layer: the window says when it has left the panel. It has no address bar, so
// a page of any site that fills it would otherwise look like the panel itself.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace platform {

// `webview` in a box, under a strip that is shown only while the top frame's page is of an
// origin the policy does not admit: it shows that origin and one button, which loads `home`
// (the window's start address) again. Needs the view's guard state (guard_state.h). The box
// is floating, for the window to take.
GtkWidget* with_foreign_origin_strip(WebKitWebView* webview, std::string home);

// Refuses a navigation of the top frame that a real input in an inner frame led to, when that
// frame is of another origin than the top page and of one the policy does not admit: the
// response is turned down before the page replaces the panel.
void guard_top_navigations(WebKitWebView* webview);

}  // namespace platform
