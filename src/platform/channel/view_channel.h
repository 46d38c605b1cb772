// Internal to the layer: the program's end of the invoke channel, the messages that the page side
// (src/page/channel.cpp) sends from a web view's documents, and the one it delivers events by.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "base/result.h"
#include "platform/core/app_state.h"
#include "platform/core/invoke.h"
#include "policy/policy.h"

namespace platform {

// A call as it arrived, before the policy has looked at it.
struct IncomingCall {
  std::string command;
  base::Result<Payload> payload;  // a failure when the arguments did not decode
  Responder responder;
  WebKitWebView* webview = nullptr;  // the view whose document sent it; null once it has gone
  policy::Origin origin;
};

// Once per web view, before it loads anything: answers the view's "channel.*" messages for the
// window labelled `label`, and leaves every other message to whoever else listens. Calls reach
// the router in the order the view sent them, each answered exactly once.
void connect_page_channel(AppState& app, WebKitWebView* webview, std::string label);

// Sends `document` of `webview`'s page the event `event` for its handlers `handlers`, the
// payload as JSON text; `done` learns whether that document is still there (false also when the
// page could not be reached).
void deliver_to_document(WebKitWebView* webview, const std::string& document,
                         const std::vector<std::uint64_t>& handlers, const std::string& event,
                         const std::string& payload_json, std::function<void(bool)> done);

}  // namespace platform
