/*
 * Takes a page's call to its answer, in a fixed order: policy, payload, command. A call the policy
 * refuses is therefore rejected before any decoding error could be reported.
 */
#include "platform/invoke_router.h"

#include "platform/core_commands.h"

namespace platform {

void route_call(App::Impl& app, IncomingCall&& call) {
  std::string label = call.webview ? app.windows.label_for(call.webview).value_or("") : "";
  // One web view per window: it carries its window's label.
  Caller caller{label, label, std::move(call.origin)};
  if (!admits(app.manifest.policy, call.command, caller)) {
    call.responder.reject(refusal_text(call.command));
    return;
  }
  if (!call.payload) {
    call.responder.reject(call.payload.error());
    return;
  }

  // `call` is moved from here on; read the command and responder through `invocation`.
  Invocation invocation{std::move(call.command), std::move(*call.payload),
                        std::move(call.responder), std::move(caller), app.handle};
  const bool handled = is_core_command(invocation.command) ? run_core_command(app, invocation)
                                                           : app.handler && app.handler(invocation);
  // An unset program handler counts as not handled too.
  if (!handled) invocation.responder.reject("Command " + invocation.command + " not found");
}

}  // namespace platform
