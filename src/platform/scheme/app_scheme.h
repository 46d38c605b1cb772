// Internal to the layer: the app-local origin, which answers every request from the packaged
// files of the manifest.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include "platform/core/manifest.h"

namespace platform {

// Registers the "app" scheme on `context`, as secure and CORS-enabled, serving `assets`.
void register_app_scheme(WebKitWebContext* context, const Assets& assets);

}  // namespace platform
