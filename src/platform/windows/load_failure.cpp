#include "platform/windows/load_failure.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace platform {

std::string_view case_name(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::kUnreachable:
      return "unreachable";
    case LoadFailure::kProxyRefused:
      return "proxy-refused";
    case LoadFailure::kProxySilent:
      return "proxy-silent";
    case LoadFailure::kProxySignIn:
      return "proxy-sign-in";
    case LoadFailure::kPortal:
      return "portal";
    case LoadFailure::kSlow:
      return "slow";
    case LoadFailure::kBroken:
      return "broken";
    case LoadFailure::kUntrusted:
      return "untrusted";
  }
  return "unreachable";
}

bool is_cancellation(const GError* error) {
  if (error == nullptr) return false;
  return (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED) ||
         (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED);
}

std::optional<LoadFailure> failure_before_response(const GError* error) {
  if (error == nullptr) return std::nullopt;
  if (is_cancellation(error)) return LoadFailure::kSlow;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_TIMED_OUT:
        return LoadFailure::kSlow;
      case G_IO_ERROR_PARTIAL_INPUT:  // the connection ended inside the response's head
        return LoadFailure::kBroken;
      case G_IO_ERROR_NOT_SUPPORTED:  // nothing the network can change
      case G_IO_ERROR_INVALID_ARGUMENT:
        return std::nullopt;
      default:  // refused, unreachable, reset, closed, the proxy failed …
        return LoadFailure::kUnreachable;
    }
  }
  if (error->domain == G_RESOLVER_ERROR) return LoadFailure::kUnreachable;
  // The handshake cut short (NOT_TLS is how the TLS backend names a peer that hung up in it),
  // or the TLS stream broken inside the response's head. An untrusted certificate comes as a
  // failure of its own (load-failed-with-tls-errors), never here.
  if (error->domain == G_TLS_ERROR) {
    return error->code == G_TLS_ERROR_NOT_TLS ? LoadFailure::kUnreachable : LoadFailure::kBroken;
  }
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    return error->code == WEBKIT_NETWORK_ERROR_TRANSPORT ? std::optional(LoadFailure::kUnreachable)
                                                         : std::nullopt;
  }
  // Policy errors (a refused or ignored navigation, a response turned into a download) and
  // the rest are not the network's.
  return std::nullopt;
}

LoadFailure failure_of_proxy_answer(unsigned status) {
  if (status == 407) return LoadFailure::kProxySignIn;
  // A redirect to its sign-in page, or 511 Network Authentication Required: a captive portal.
  if ((status >= 300 && status < 400) || status == 511) return LoadFailure::kPortal;
  return LoadFailure::kProxyRefused;
}

}  // namespace platform
