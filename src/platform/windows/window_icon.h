// Internal to the layer: the default icon of windows that name none of their own.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include "platform/core/manifest.h"

namespace platform {

// Makes `icon` the default window icon; an empty or inconsistent icon leaves GTK's default.
void set_default_window_icon(const Icon& icon);

}  // namespace platform
