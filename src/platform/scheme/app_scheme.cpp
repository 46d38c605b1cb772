#include "platform/scheme/app_scheme.h"

#include <string>
#include <string_view>

#include "platform/core/assets.h"
#include "platform/gobject_ptr.h"
#include "platform/scheme/scheme_response.h"

namespace platform {

namespace {

// True when the view's top frame shows, or is about to show, an app-local page: the view's
// address follows a top-frame load from its start, before the engine asks for the page.
bool top_frame_is_app_local(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
  const std::string_view address = uri ? uri : "";
  return address.starts_with(kAppOrigin) &&
         (address.size() == kAppOrigin.size() || address[kAppOrigin.size()] == '/');
}

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const Assets*>(data);
  // The app-local pages are the shell's own and hold the local grant: a page of another origin
  // gets none of them, in a frame (where it could lay one, unseen, over its own controls) or
  // by any other request. The engine checks no frame-ancestors or X-Frame-Options on this
  // scheme's answers, so the refusal is made here.
  if (!top_frame_is_app_local(request)) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED,
                                        "app-local pages are for the top frame"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  auto asset = load_asset(assets, webkit_uri_scheme_request_get_uri(request));
  if (!asset) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.error().c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", asset->media_type.c_str());
  finish_scheme_request(request, 200, asset->media_type,
                        bytes_taking(std::move(asset->bytes)).get(), headers);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const Assets& assets) {
  const std::string scheme(kAppScheme);
  // The context keeps its own copy of the table (paths and spans into constant data), so no
  // request can outlive what it is answered from.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &answer,
                                         handed_to_glib(std::make_unique<Assets>(assets)),
                                         &destroy_handed<Assets>);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace platform
