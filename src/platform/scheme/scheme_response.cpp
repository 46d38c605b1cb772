/*
 * Wraps a body held in memory as a stream-backed response and finishes a custom-scheme request
 * with it. Status, content type and headers are all set before the finishing call hands the
 * response to the engine.
 */
#include "platform/scheme/scheme_response.h"

namespace platform {

void finish_scheme_request(WebKitURISchemeRequest* request, unsigned status,
                           const std::string& content_type, GBytes* body,
                           SoupMessageHeaders* headers) {
  const auto size = static_cast<gint64>(g_bytes_get_size(body));
  // The stream takes its own reference to the bytes, so the caller may drop `body` as soon as this
  // returns.
  auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body));
  auto response =
      GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace platform
