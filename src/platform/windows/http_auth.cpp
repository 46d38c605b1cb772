#include "platform/windows/http_auth.h"

#include <string>

#include "platform/app/signal.h"
#include "platform/gobject_ptr.h"
#include "platform/windows/proxy_sign_in.h"

namespace platform {

bool may_prompt_for_sign_in(const AccessPolicy& policy, std::string_view origin) {
  const std::string address = std::string(origin) + "/";
  for (const auto& [command, grants] : policy.allowed) {
    for (const Grant& grant : grants) {
      if (grant.context.local || !grant.context.pattern) continue;
      base::Result<bool> matched = grant.context.pattern->test(address);
      if (matched.ok() && *matched) return true;
    }
  }
  return false;
}

void limit_sign_in_prompts(WebKitWebView* webview, const AccessPolicy& policy) {
  connect<gboolean(WebKitWebView*, WebKitAuthenticationRequest*)>(
      webview, "authenticate",
      [&policy](WebKitWebView* view, WebKitAuthenticationRequest* request) -> gboolean {
        // A proxy's challenge comes from the user's own network set-up, not from a page: the
        // program's own prompt, which names the proxy.
        if (webkit_authentication_request_is_for_proxy(request)) {
          ask_for_proxy_sign_in(view, request);
          return TRUE;
        }
        std::unique_ptr<WebKitSecurityOrigin, decltype(&webkit_security_origin_unref)> origin(
            webkit_authentication_request_get_security_origin(request),
            &webkit_security_origin_unref);
        GUniquePtr<char> text(origin ? webkit_security_origin_to_string(origin.get()) : nullptr);
        if (text && may_prompt_for_sign_in(policy, text.get())) return FALSE;
        // Answered as if no credential existed, rather than cancelled: the load goes on with the
        // server's 401 answer, as a browser shows it when the user declines.
        webkit_authentication_request_authenticate(request, nullptr);
        return TRUE;
      });
}

}  // namespace platform
