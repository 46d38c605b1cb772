// Internal to the layer: what the window shows before its page's first paint, so it is never
// an empty grey box: the window's title and, once the wait is long, what it waits for.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

namespace platform {

// Nothing is shown for a page that paints this soon, so a fast one does not flicker.
inline constexpr std::chrono::milliseconds kStartViewDelay{300};
// From then on the start view says what the window waits for.
inline constexpr std::chrono::milliseconds kStartViewExplains{3000};

// `content` (which holds `view`) with the start view over it, until the view's first page is
// shown (its first load commits, the program's error page included).
GtkWidget* with_start_view(WebKitWebView* view, GtkWidget* content, const std::string& title);

}  // namespace platform
