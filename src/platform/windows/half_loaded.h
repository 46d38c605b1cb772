// Internal to the layer: a page whose document arrived but one of its own scripts or styles
// did not (the link dropped mid-download) is loaded again once the network works, if nobody
// has used it yet; once it has had input, a bar offers the reload instead, as only the user
// may end what the page holds.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include <chrono>

namespace platform {

// A half-loaded page is loaded again after this wait, doubling up to a minute while it stays
// half-loaded (each reload that fails the same way is the network still broken).
inline constexpr std::chrono::seconds kHalfLoadedFirstWait{2};

// `content` (which holds `view`) with the reload bar above it; the view watched from now on.
GtkWidget* reload_half_loaded_pages(WebKitWebView* view, GtkWidget* content);

}  // namespace platform
