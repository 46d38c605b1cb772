/*
 * Checks page calls against the access policy and dispatches them. The same caller identity, built
 * from web view and origin, serves both the early verdict and the final routing, where a call ends
 * in a rejection or goes to a command handler.
 */
#include "platform/channel/invoke_router.h"

#include "platform/channel/core_commands.h"
#include "protocol/channel.h"

namespace platform {

namespace {

policy::Caller caller_of(AppState& app, WebKitWebView* webview, policy::Origin origin) {
  // A null view, or one no window owns, yields an empty label, and the policy judges that.
  std::string label = webview ? app.windows.label_for(webview).value_or("") : "";
  // One web view per window: it carries its window's label.
  return policy::Caller{label, label, std::move(origin)};
}

}  // namespace

std::optional<std::string> judge_call(AppState& app, const std::string& command,
                                      WebKitWebView* webview, const policy::Origin& origin) {
  if (policy::admits(app.manifest.policy, command, caller_of(app, webview, origin)))
    return std::nullopt;
  return protocol::refusal_text(command);
}

void route_call(AppState& app, IncomingCall&& call) {
  policy::Caller caller = caller_of(app, call.webview, std::move(call.origin));
  // Judged again: the window may have gone while the body was read.
  if (!policy::admits(app.manifest.policy, call.command, caller)) {
    call.responder.reject(protocol::refusal_text(call.command));
    return;
  }
  // Checked after the policy, so a refused caller gets the refusal and not the decoding error.
  if (!call.payload) {
    call.responder.reject(call.payload.error());
    return;
  }

  Invocation invocation{std::move(call.command), std::move(*call.payload),
                        std::move(call.responder), std::move(caller), app.handle};
  // A core command's name never reaches the program's handler, even if running it returns false.
  const bool handled = is_core_command(invocation.command) ? run_core_command(app, invocation)
                                                           : app.handler && app.handler(invocation);
  if (!handled) invocation.responder.reject("Command " + invocation.command + " not found");
}

}  // namespace platform
