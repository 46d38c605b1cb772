// Internal to the layer: the top frame goes only where the panel or the program sends it. A
// frame of another site may set `top.location` (the engine lets it, for an address of the
// panel's own site even without the user's input), and would replace the panel.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include <string>

namespace platform {

// While the top frame shows a document the policy admits, a load of the top frame goes on only
// when the program started it (the calls below) or that document announced it (its page side
// reports the navigations the engine tells it of: its own and those of documents of its
// origin). Any other is turned down before its page replaces the top document, which stays,
// and one line on stderr says so; a redirect of a load that went on goes on. While the top
// frame shows any other page (the strip is up), loads go on as the engine decides: sign-in
// pages send the user back by script. Needs the view's guard state (guard_state.h); connect
// ahead of the handlers of "load-failed" that show a page of their own.
void guard_unannounced_top_loads(WebKitWebView* webview);

// The program's own loads of the top frame, announced before they start.
void load_own_uri(WebKitWebView* webview, const std::string& uri);
void reload_own(WebKitWebView* webview);
void reload_own_bypassing_cache(WebKitWebView* webview);
void load_own_alternate_html(WebKitWebView* webview, const char* html, const char* uri);

}  // namespace platform
