#include "platform/invoke_router.h"

#include "platform/core_commands.h"

namespace platform {

void route_call(App::Impl& app, IncomingCall&& call) {
  std::string label = call.webview ? app.windows.label_for(call.webview).value_or("") : "";
  Invocation invocation{std::move(call.command), std::move(call.payload), std::move(call.responder),
                        // One web view per window: it carries its window's label.
                        Caller{label, label, std::move(call.origin)}, app.handle};

  if (!admits(app.manifest.policy, invocation.command, invocation.caller)) {
    invocation.responder.reject(refusal_text(invocation.command));
    return;
  }
  const bool handled = is_core_command(invocation.command) ? run_core_command(app, invocation)
                                                           : app.handler && app.handler(invocation);
  if (!handled) invocation.responder.reject("Command " + invocation.command + " not found");
}

}  // namespace platform
