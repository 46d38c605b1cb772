// Internal to the layer: switches that only the test build has (PLATFORM_TEST_HOOKS). The
// shipped build neither declares nor calls them.
#pragma once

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

// Writes "test-hooks: view child <type>" to stderr for each child widget of `webview` once an
// authentication challenge has gone on to the engine's own prompt.
void report_sign_in_prompts(WebKitWebView* webview);

}  // namespace platform::test_hooks

#endif
