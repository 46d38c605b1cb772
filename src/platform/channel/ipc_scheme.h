// Internal to the layer: the transport of invocations. Pages POST to "ipc://localhost/<command>";
// the engine adds the Origin of the document that sent the request, and that header, not
// anything the page says, tells who is calling.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/app/assets.h"
#include "platform/channel/acl.h"
#include "platform/channel/invoke.h"

namespace platform {

inline constexpr const char* kIpcScheme = "ipc";
// The origin of pages served by the app-local scheme, as the engine writes it in the Origin
// header: the same text the scheme serves from.
inline constexpr std::string_view kAppLocalOrigin = kAppOrigin;

// A call as it arrived, before the policy has looked at it.
struct IncomingCall {
  std::string command;
  base::Result<Payload> payload;  // a failure when the request body did not decode
  Responder responder;
  WebKitWebView* webview = nullptr;  // the view whose document sent it; null when none
  CallerOrigin origin;
};

using CallSink = std::function<void(IncomingCall&&)>;

// Judges a call before its body is read, from what the engine vouches for: the command named in
// the address, the calling web view and the Origin. Gives the refusal text when refused.
using CallGate = std::function<std::optional<std::string>(
    const std::string& command, WebKitWebView* webview, const CallerOrigin& origin)>;

// Classifies an Origin header: the app-local origin is local, anything else (including an
// opaque "null" or a missing header, given as "") is remote with that text as its address.
CallerOrigin classify_origin(const std::string& origin_header);

// Registers the ipc scheme on `context` (secure and CORS-enabled). Every well-formed call is
// first put to `gate`; a refused one is answered at once and its body never read. An admitted
// call's body is read only when the request carries `call_mark` (the secret the page interface
// sends, see ipc_scheme.cpp); it is read and decoded off the main thread, and `sink` then
// receives the call on the main thread, calls in the order their requests arrived. Each call is
// answered exactly once: through its Responder, or with a rejection when the Responder is
// dropped unanswered.
void register_ipc_scheme(WebKitWebContext* context, std::string call_mark, CallGate gate,
                         CallSink sink);

}  // namespace platform
