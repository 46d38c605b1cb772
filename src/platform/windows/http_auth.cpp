#include "platform/windows/http_auth.h"

#include <string>

#include "platform/gobject_ptr.h"
#include "platform/gobject_signal.h"
#include "platform/windows/proxy_sign_in.h"
#include "policy/document.h"

namespace platform {

bool may_prompt_for_sign_in(const policy::AccessPolicy& policy, std::string_view window_label,
                            std::string_view origin) {
  // The app-local pages are the program's own and ask for no credentials.
  return !policy::Origin::from_serialized(origin).local &&
         policy::admits_document(policy, window_label, origin);
}

void limit_sign_in_prompts(WebKitWebView* webview, const policy::AccessPolicy& policy,
                           std::string window_label) {
  connect<gboolean(WebKitWebView*, WebKitAuthenticationRequest*)>(
      webview, "authenticate",
      [&policy, window_label = std::move(window_label)](
          WebKitWebView* view, WebKitAuthenticationRequest* request) -> gboolean {
        // A proxy's challenge comes from the user's own network set-up, not from a page: the
        // program's own prompt, which names the proxy.
        if (webkit_authentication_request_is_for_proxy(request)) {
          ask_for_proxy_sign_in(view, request);
          return TRUE;
        }
        g_autoptr(WebKitSecurityOrigin) origin =
            webkit_authentication_request_get_security_origin(request);
        g_autofree char* text = origin ? webkit_security_origin_to_string(origin) : nullptr;
        if (text && may_prompt_for_sign_in(policy, window_label, text)) return FALSE;
        // Answered as if no credential existed, rather than cancelled: the load goes on with the
        // server's 401 answer, as a browser shows it when the user declines.
        webkit_authentication_request_authenticate(request, nullptr);
        return TRUE;
      });
}

}  // namespace platform
