// Internal to the layer: an "auto" proxy setting. The engine's own proxy settings take a
// server, not a proxy file, so the proxies come from the system's resolver (libproxy through
// GIO) in the engine's network process, which reads its setting from the environment it
// inherits: this sets that environment, for the engine alone, before the engine starts.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <filesystem>

#include "platform/core/network_proxy.h"

namespace platform {

// For kAuto: fetches the proxy file of `proxy.pac` (over https too, which the resolver cannot
// do) into `pac_file`, and has the resolver use it, or WPAD when there is no file or it cannot
// be fetched. Children started through the layer keep the environment from before. Other
// modes: nothing. Call before the engine's first process starts.
void export_auto_proxy(const NetworkProxy& proxy, const std::filesystem::path& pac_file);

}  // namespace platform
