#include "platform/app_scheme.h"

#include <string>

#include "platform/assets.h"
#include "platform/gobject_ptr.h"

namespace platform {

namespace {

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const Assets*>(data);
  auto asset = load_asset(assets, webkit_uri_scheme_request_get_uri(request));
  if (!asset) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.error().c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  // The buffer moves into the GBytes, which the stream frees when WebKit is done with it.
  auto* bytes = new std::vector<std::uint8_t>(std::move(asset->bytes));
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(),
      [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, bytes);
  const auto size = static_cast<gint64>(g_bytes_get_size(body));
  auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body));
  g_bytes_unref(body);

  auto response =
      GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), asset->media_type.c_str());
  // Without a header list a fetch() of the page sees no Content-Type at all.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", asset->media_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const Assets& assets) {
  const std::string scheme(kAppScheme);
  // The context keeps its own copy of the table (paths and spans into constant data), so no
  // request can outlive what it is answered from.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), &answer, new Assets(assets),
                                         [](gpointer data) { delete static_cast<Assets*>(data); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace platform
