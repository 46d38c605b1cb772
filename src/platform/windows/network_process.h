// Internal to the layer: the engine's network process, which holds the network stack's session
// (its connections, the sign-ins it was given or refused, session cookies).
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include <functional>

namespace platform {

// Ends the engine's network process of this program (the engine starts a new one, with a new
// session, for the next load), and calls `done` on the main loop once it has gone, or after
// 2 s at most. The engine has no call of its own for this.
void restart_network_process(WebKitWebContext* context, std::function<void()> done);

}  // namespace platform
