// Internal to the layer: a window whose page cannot be reached (no network, a name that does
// not resolve, a server that refuses, resets or times out) shows a page of the program's own
// instead of the engine's one line, and loads the address again by itself until it answers.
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

// From now on, a top-frame load of `view` that fails before any response arrived shows
// `error_page` (HTML, on an opaque origin, in place of the failed address in the history) and
// is tried again: after a growing wait, or at once when the system says the network came up.
// Lives as long as the view; no timer outlives it. An address other than `home` (the window's
// start address; empty: every address counts as it) is tried `kTriesElsewhere` times and then
// left on the error page: a frame that sent the top frame somewhere unreachable must not keep
// the window trying it for ever, and the strip above offers the way back to the panel.
inline constexpr int kTriesElsewhere = 3;
void retry_unreachable_loads(WebKitWebView* view, std::string error_page, std::string home = {});

}  // namespace platform
