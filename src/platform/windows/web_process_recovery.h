// Internal to the layer: a window whose web process has died (killed, out of memory, an engine
// crash) shows a page of the program's own that says so and loads its page again; a page that
// leaves the user's input unanswered is the user's to wait for or reload, never ended by a
// timer of the program's.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>
#include <string>

namespace platform {

// At most this many reloads within `kReloadWindow`; a crash beyond that reloads once the
// oldest of them has left the window, so a page that kills its process on every load costs a
// few processes a minute, not a busy loop.
inline constexpr int kReloadsPerWindow = 3;
inline constexpr std::chrono::seconds kReloadWindow{60};

// A real key press, click or touch that the web process has not answered for this long, with no
// dialog on screen, shows the unresponsive bar.
inline constexpr std::chrono::seconds kUnansweredLimit{10};

// Reloads `view` whenever its web process terminates (the address it last showed, else
// `first_address`), showing `crash_page` meanwhile when given: HTML in which "{{time}}" stands
// for the time of day of the next load and "{{address}}" for the address it loads (its link
// loads it at once). The user content manager keeps the initialization scripts, so they run
// again in the new process. Returns the unresponsive bar, floating, for the window to place
// above the view. Lives as long as the view.
GtkWidget* recover_dead_web_process(WebKitWebView* view, std::string first_address,
                                    std::optional<std::string> crash_page);

}  // namespace platform
