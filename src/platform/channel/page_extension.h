// Internal to the layer: the page side of the program, a module the engine loads into each of
// its web processes, and the data it starts with.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include "platform/core/app_state.h"
#include "policy/policy.h"

namespace platform {

// Once per web context, before any web process starts: where the engine finds the module, and
// its initialization data, a dictionary (a{sv}) that every part of the page side reads its own
// keys from. The channel's keys are protocol/channel.h's: whether to publish the page interface,
// and the access policy.
void install_page_extension(AppState& app, WebKitWebContext* context);

// The channel's part of that data (a floating a{sv}).
GVariant* page_side_data(const policy::AccessPolicy& policy, bool publish_interface);

}  // namespace platform
