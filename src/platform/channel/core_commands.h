// Internal to the layer: the commands the layer answers itself, named "core:<area>.<name>".
// The access policy has admitted the call before any of them runs.
//
//   core:app.name / core:app.version / core:app.identifier   the manifest's identity (strings)
//   core:event.listen   {event, handler, document}  registers a handler of the calling document
//   core:event.unlisten {event, handler, document}
//   core:event.emit     {event, payload}            to every listener of every window; the page
//                       {event, payload_json}       interface sends the payload as JSON text,
//                                                   delivered as written (key order kept)
//   core:path.resolve_directory {directory: "data" | "config" | "cache"}  the app's directory
//   core:window.title / .inner_size ({width, height} in device pixels) / .scale_factor /
//   .is_maximized / .internal_toggle_maximize / .set_title {value} / .close
//                                                    the calling window
//   core:webview.internal_toggle_devtools            nothing: developer tools stay off
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <span>
#include <string_view>

#include "platform/core/app_state.h"
#include "platform/core/invoke.h"

namespace platform {

struct CoreCommand {
  // Whether the default set of the command's area allows it, or a capability has to grant the
  // command by name.
  enum Grant { kDefaultSet, kByName };

  std::string_view name;  // "core:<area>.<command>"
  Grant grant;
  void (*run)(AppState& app, Invocation& invocation);
};

// Every command the layer answers; the layer's permission sets are derived from it.
std::span<const CoreCommand> core_command_table();

// True for names in the layer's own namespace; they never reach the program's handler.
bool is_core_command(std::string_view command);

// Runs and answers a layer command. False when the layer has no command of that name.
bool run_core_command(AppState& app, Invocation& invocation);

}  // namespace platform
