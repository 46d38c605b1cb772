// Internal to the layer: a window whose page does not arrive (no network, a name that does not
// resolve, a server that refuses, resets or stalls, a proxy that refuses the tunnel or asks for
// a sign-in, a captive portal, a broken handshake, a certificate this computer does not trust)
// shows a page of the program's own that names the cause instead of a blank window or the
// engine's one line, and loads the address again by itself until it answers.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

namespace platform {

// Tries 1, 2, 4 … seconds apart, never more than `kLongestRetryWait`.
inline constexpr std::chrono::seconds kFirstRetryWait{1};
inline constexpr std::chrono::seconds kLongestRetryWait{30};
// A top-frame load with no answer by then is stopped and counts as failed.
inline constexpr std::chrono::seconds kNoAnswerLimit{30};
// A certificate this computer does not trust is asked for again this often (and whenever the
// system's trust store changes): only the administrator can change the answer.
inline constexpr std::chrono::seconds kUntrustedRetryWait{60};

// From now on, a top-frame load of `view` that does not bring its page shows the page made
// from `error_page` (a template, error_page.h; HTML, on an opaque origin, in place of the
// failed address in the history) and is tried again: after a growing wait, or at once when the
// system says the network came up. Lives as long as the view; no timer outlives it. An address
// other than `home` (the window's start address; empty: every address counts as it) is tried
// `kTriesElsewhere` times and then left on the error page: a frame that sent the top frame
// somewhere unreachable must not keep the window trying it for ever, and the strip above offers
// the way back to the panel.
inline constexpr int kTriesElsewhere = 3;
void retry_unreachable_loads(WebKitWebView* view, std::string error_page, std::string home = {});

// When `view` shows the program's error page, tries its address at once and returns true;
// otherwise does nothing and returns false.
bool retry_now(WebKitWebView* view);

// The user turned down the proxy's sign-in for the load under way in `view`: when it fails,
// the error page says that the proxy asks for a sign-in, and offers to ask again.
void sign_in_declined(WebKitWebView* view);

}  // namespace platform
