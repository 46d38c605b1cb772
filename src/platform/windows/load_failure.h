// Internal to the layer: what a top-frame load that did not bring the page means, in the terms
// the program's error page speaks (one case of the page per cause, error_page.h).
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <glib.h>

#include <optional>
#include <string_view>

namespace platform {

enum class LoadFailure {
  kUnreachable,   // no connection: no network, a name that does not resolve, refused, reset
  kProxyRefused,  // the proxy answered the tunnel with an error status of its own
  kProxySilent,   // a proxy is in the way and nothing came back in time
  kProxySignIn,   // the proxy asks for a sign-in, and none was given
  kPortal,        // the network asks for a sign-in of its own first (a captive portal)
  kSlow,          // no answer in time, or a load the network stack gave up on
  kBroken,        // the connection broke off inside the handshake or the response's head
  kUntrusted,     // a certificate this computer does not trust: never bypassed
};

// The page's case for the cause ("proxy-refused" …).
std::string_view case_name(LoadFailure failure);

// The cause of a top-frame load that failed before any response, or nothing for a failure that
// is not the network's (a policy's refusal, a download, an address of no known scheme). A
// cancelled load counts as kSlow: whether it was superseded by another load is for the caller
// to see.
std::optional<LoadFailure> failure_before_response(const GError* error);

// True for an error that says the load was cancelled (by the network stack's time limit, by a
// stop, or by a load that took its place).
bool is_cancellation(const GError* error);

// The cause when the answer to an https address came without TLS: it was not the server's but
// the proxy's own answer to the tunnel, with `status`.
LoadFailure failure_of_proxy_answer(unsigned status);

}  // namespace platform
