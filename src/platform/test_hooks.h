// Internal to the layer: switches that only the test build has (PLATFORM_TEST_HOOKS). The
// shipped build neither declares nor calls them.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#ifdef PLATFORM_TEST_HOOKS

#include <webkit2/webkit2.h>

#include "platform/result.h"

namespace platform::test_hooks {

// PLATFORM_TEST_PROXY ("http://127.0.0.1:PORT"): all web traffic through that HTTP proxy.
// PLATFORM_TEST_TLS_CERT (a PEM file): its certificate is trusted for each of its DNS names
// and IP addresses.
Result<void> apply_to_context(WebKitWebContext* context, WebKitWebsiteDataManager* manager);

// PLATFORM_TEST_INIT_SCRIPT (a JS file): added to every window as a document-start script of
// all frames, after the layer's own scripts.
Result<void> apply_to_window(WebKitUserContentManager* content_manager);

}  // namespace platform::test_hooks

#endif
