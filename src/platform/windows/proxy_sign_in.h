// Internal to the layer: the prompt for a proxy's sign-in. It is the program's own, not the
// engine's, which says "the site says" and, for some schemes, names the page's host while the
// password goes to the proxy: this one names the network's proxy by host and port.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

namespace platform {

// Asks the user for the user name and password that the proxy of `request` wants, in a dialog
// over the window of `view`; answers the request when the user does (Cancel turns it down, and
// the load then fails as a declined sign-in). "Remember" is offered only where a secret service
// runs to keep it. Returns at once.
void ask_for_proxy_sign_in(WebKitWebView* view, WebKitAuthenticationRequest* request);

// True when the session bus has a secret service on it.
bool secret_service_running();

}  // namespace platform
