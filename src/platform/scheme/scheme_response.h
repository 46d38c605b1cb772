// Internal to the layer: answering a request of one of the layer's URI schemes.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include <string>
#include <utility>

#include "platform/gobject_ptr.h"

namespace platform {

// Bytes that take over `body` (a std::string or a byte vector): handed to the engine without a
// copy, and freed when the engine lets go of them.
template <typename Body>
GUniquePtr<GBytes> bytes_taking(Body body) {
  auto owned = std::make_unique<Body>(std::move(body));
  const auto* data = owned->data();
  const auto size = owned->size();
  return GUniquePtr<GBytes>(g_bytes_new_with_free_func(data, size, &destroy_handed<Body>,
                                                       handed_to_glib(std::move(owned))));
}

// Finishes `request` with `body`, the status and the content type; `headers` (taken over) are
// the response's header list, without which a fetch() of the page sees no headers at all.
void finish_scheme_request(WebKitURISchemeRequest* request, unsigned status,
                           const std::string& content_type, GBytes* body,
                           SoupMessageHeaders* headers);

}  // namespace platform
