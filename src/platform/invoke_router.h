// Internal to the layer: what happens to a call from a page once it has arrived.
#pragma once

#include "platform/app_impl.h"
#include "platform/ipc_scheme.h"

namespace platform {

// Judges the call by the access policy (refused: "Command <name> not allowed by ACL"), then
// gives it to the layer's own commands or to the program's handler (neither knows it:
// "Command <name> not found").
void route_call(App::Impl& app, IncomingCall&& call);

}  // namespace platform
