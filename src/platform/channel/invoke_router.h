// Internal to the layer: what happens to a call from a page once it has arrived.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include "platform/channel/view_channel.h"
#include "platform/core/app_state.h"

#include <optional>
#include <string>

namespace platform {

// The access policy's word on a call before its body is read: the refusal text when refused.
std::optional<std::string> judge_call(AppState& app, const std::string& command,
                                      WebKitWebView* webview, const policy::Origin& origin);

// Judges the call by the access policy (refused: "Command <name> not allowed by ACL"), then
// gives it to the layer's own commands or to the program's handler (neither knows it:
// "Command <name> not found").
void route_call(AppState& app, IncomingCall&& call);

}  // namespace platform
