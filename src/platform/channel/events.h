// Internal to the layer: delivery of named events to the pages of the application's windows.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "platform/core/app_state.h"

namespace platform {

// Sends `event` with `payload` to every listener that pages registered for it.
base::Result<void> emit_to_pages(AppState& app, std::string_view event,
                                 const nlohmann::ordered_json& payload);

// The same with the payload as JSON text, which the pages receive unchanged.
base::Result<void> emit_json_to_pages(AppState& app, std::string_view event,
                                      std::string_view payload_json);

}  // namespace platform
