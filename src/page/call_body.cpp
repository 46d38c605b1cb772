#include "page/call_body.h"

#include <memory>
#include <utility>
#include <vector>

#include "base/try.h"
#include "ownership/gobject_ptr.h"
#include "page/json_text.h"
#include "protocol/channel.h"

namespace page {

using ownership::destroy_handed;
using ownership::GRef;
using ownership::GUniquePtr;
using ownership::handed_to_glib;

namespace {

// The engine's JSON text of `value`; "null" for what JSON.stringify leaves out (undefined, a
// function), as the page would have written it.
base::Result<std::string> json_of(JSCValue* value) {
  JSCContext* context = jsc_value_get_context(value);
  g_autofree char* text = jsc_value_to_json(value, 0);
  if (JSCException* exception = jsc_context_get_exception(context)) {
    std::string message = jsc_exception_get_message(exception);
    jsc_context_clear_exception(context);
    return base::fail(std::move(message));
  }
  std::string json = text ? text : "null";
  replace_lone_surrogate_escapes(json);
  return json;
}

std::string bytes_of(JSCValue* value) {
  gsize size = 0;
  const void* data = jsc_value_is_array_buffer(value)
                         ? jsc_value_array_buffer_get_data(value, &size)
                         : jsc_value_typed_array_get_data(value, nullptr);
  if (!jsc_value_is_array_buffer(value)) size = jsc_value_typed_array_get_size(value);
  return data && size ? std::string(static_cast<const char*>(data), size) : std::string();
}

// Framed layout (platform/channel/ipc_body.h): <raw strings, in order> H "\n" <H's length>,
// where H is {"args": <rest>, "raw": [[key, byte length], ...]} and the length is in decimal.
base::Result<std::string> framed(JSCValue* rest, JSCValue* raw) {
  std::vector<GUniquePtr<GBytes>> strings;
  std::string header = "{\"args\":";
  header += TRY(json_of(rest));
  header += ",\"raw\":[";
  std::size_t total = 0;
  for (guint index = 0;; index += 2) {
    auto key = GRef<JSCValue>::adopt(jsc_value_object_get_property_at_index(raw, index));
    if (!key || !jsc_value_is_string(key.get())) break;
    auto value = GRef<JSCValue>::adopt(jsc_value_object_get_property_at_index(raw, index + 1));
    // The engine writes each lone surrogate of a string as U+FFFD.
    strings.emplace_back(jsc_value_to_string_as_bytes(value.get()));
    const std::size_t size = g_bytes_get_size(strings.back().get());
    total += size;
    if (index > 0) header += ',';
    header += '[';
    header += TRY(json_of(key.get()));
    header += ',';
    header += std::to_string(size);
    header += ']';
  }
  header += "]}";
  std::string body;
  body.reserve(total + header.size() + 24);
  for (const GUniquePtr<GBytes>& bytes : strings) {
    gsize size = 0;
    const void* data = g_bytes_get_data(bytes.get(), &size);
    body.append(static_cast<const char*>(data), size);
  }
  body += header;
  body += '\n';
  body += std::to_string(header.size());
  return body;
}

}  // namespace

base::Result<CallBody> encode_call_body(JSCValue* args, JSCValue* rest, JSCValue* raw) {
  if (jsc_value_is_array_buffer(args) || jsc_value_is_typed_array(args)) {
    return CallBody{protocol::kBytesBody, bytes_of(args)};
  }
  if (rest && raw) {
    auto body = framed(rest, raw);
    if (!body) return base::fail(body.error());
    return CallBody{protocol::kFramedBody, std::move(*body)};
  }
  auto json = json_of(args);
  if (!json) return base::fail(json.error());
  return CallBody{protocol::kJsonBody, std::move(*json)};
}

GVariant* bytes_variant(std::string bytes) {
  // The string moves into the GBytes' keeping, which frees it with the variant.
  auto owner = std::make_unique<std::string>(std::move(bytes));
  const char* data = owner->data();
  const gsize size = owner->size();
  GUniquePtr<GBytes> held(g_bytes_new_with_free_func(data, size, &destroy_handed<std::string>,
                                                     handed_to_glib(std::move(owner))));
  return g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, held.get(), TRUE);
}

}  // namespace page
