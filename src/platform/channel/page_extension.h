// Internal to the layer: the page side of the program, a module the engine loads into each of
// its web processes, and the data it starts with.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include "platform/app/app_impl.h"

namespace platform {

// Once per web context, before any web process starts: where the engine finds the module, and
// its initialization data, a dictionary (a{sv}) that every part of the page side reads its own
// keys from.
void install_page_extension(App::Impl& app, WebKitWebContext* context);

}  // namespace platform
