// Internal to the layer: the proxy the engine is told to use, and what the windows know of it.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/core/network_proxy.h"
#include "platform/gobject_ptr.h"

OWNERSHIP_G_DELETER(WebKitNetworkProxySettings, webkit_network_proxy_settings_free);

namespace platform {

// Tells the engine of `context` to use `proxy`; kSystem leaves the engine's default.
void apply_network_proxy(WebKitWebContext* context, WebKitWebsiteDataManager* manager,
                         const NetworkProxy& proxy);

// Records that the engine of `context` sends every request through `proxy_uri`, except to the
// hosts of `bypass`.
void note_proxy(WebKitWebContext* context, const std::string& proxy_uri,
                const std::vector<std::string>& bypass = {});

// Tells the engine of `context` its proxy setting again, which makes it forget what it learnt
// of the proxy (a sign-in the user turned down is then asked for again).
void renew_network_proxy(WebKitWebContext* context);

// "host:port" of the proxy the layer told the engine of `context` to use, if any: what a page
// names when the proxy, not the server, is what fails.
std::optional<std::string> proxy_for(WebKitWebContext* context);

}  // namespace platform
