// Internal to the layer: a window whose web process has died (killed, out of memory, an engine
// crash) or stopped answering (a script that never returns) loads its page again, so the page
// comes back by itself instead of a frozen frame.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

namespace platform {

// At most this many reloads within `kReloadWindow`; a crash beyond that reloads once the
// oldest of them has left the window, so a page that kills its process on every load costs a
// few processes a minute, not a busy loop.
inline constexpr int kReloadsPerWindow = 3;
inline constexpr std::chrono::seconds kReloadWindow{60};

// A web process that has not answered for this long is ended, and so reloaded. Checked every
// kWatchTick.
inline constexpr std::chrono::seconds kUnansweredLimit{10};
inline constexpr std::chrono::milliseconds kWatchTick{1000};

// Reloads `view` whenever its web process terminates (the address it last showed, else
// `first_address`), and ends a web process that stops answering so that it is reloaded too.
// The user content manager keeps the initialization scripts, so they run again in the new
// process. Lives as long as the view.
void recover_dead_web_process(WebKitWebView* view, std::string first_address);

}  // namespace platform
