// Internal to the layer: the engine's context that every window of the application shares.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include "base/result.h"
#include "platform/core/app_state.h"

namespace platform {

// The engine's context of the application, created on first use (by the first window built,
// which is also when the data directory is created).
base::Result<WebKitWebContext*> web_context(AppState& app);

}  // namespace platform
