/*
 * Turns the body of a page's call into a payload, according to the encoding named in its address.
 * Raw bytes pass through unexamined, JSON is parsed whole, and framed bodies combine a JSON header
 * with strings appended after it. Bad input comes back as a failed result.
 */
#include "platform/ipc_body.h"

#include <glib.h>

#include <charconv>

namespace platform {

namespace {

Result<nlohmann::json> parse_json(std::string_view text) {
  // The parser's exceptions stay inside this function.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return fail("invalid JSON in the arguments");
  return value;
}

// The layout is the header's size in decimal, a newline, the header, then the raw strings back to
// back. For `30\n{"args":{},"raw":[["text",5]]}hello` the header starts at 3, the strings at 33,
// and the arguments become {"text":"hello"}.
Result<Payload> decode_framed(std::string body) {
  const std::size_t newline = body.find('\n');
  // Twenty digits hold any 64-bit size; from_chars refuses one that overflows.
  if (newline == std::string::npos || newline == 0 || newline > 20) {
    return fail("malformed framed arguments");
  }
  std::size_t header_size = 0;
  const char* digits_end = body.data() + newline;
  if (auto [end, error] = std::from_chars(body.data(), digits_end, header_size);
      error != std::errc() || end != digits_end) {
    return fail("malformed framed arguments");
  }
  const std::size_t header_start = newline + 1;
  if (header_size > body.size() - header_start) return fail("malformed framed arguments");

  auto header = parse_json(std::string_view(body).substr(header_start, header_size));
  if (!header) return fail(header.error());
  auto args_it = header->find("args");
  auto raw_it = header->find("raw");
  // find() returns end() on a value that is not an object, so the type test can follow the
  // lookups.
  if (!header->is_object() || args_it == header->end() || !args_it->is_object() ||
      raw_it == header->end() || !raw_it->is_array()) {
    return fail("malformed framed arguments");
  }
  nlohmann::json args = std::move(*args_it);

  std::size_t offset = header_start + header_size;
  for (const nlohmann::json& entry : *raw_it) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_string() ||
        !entry[1].is_number_unsigned()) {
      return fail("malformed framed arguments");
    }
    const std::string& key = entry[0].get_ref<const std::string&>();
    const auto size = entry[1].get<std::uint64_t>();
    // `offset` never exceeds the body's size, so the subtraction cannot wrap, whereas adding a
    // huge `size` to `offset` could. A key already present is refused, not overwritten.
    if (size > body.size() - offset || args.contains(key)) {
      return fail("malformed framed arguments");
    }
    std::string value(body, offset, size);
    if (!g_utf8_validate_len(value.data(), value.size(), nullptr)) {
      return fail("invalid UTF-8 in the arguments");
    }
    args[key] = std::move(value);
    offset += size;
  }
  // The strings must use up the body exactly; leftover bytes fail the call.
  if (offset != body.size()) return fail("malformed framed arguments");
  return Payload(std::move(args));
}

}  // namespace

std::optional<BodyKind> body_kind(std::string_view name) {
  if (name == "json") return BodyKind::Json;
  if (name == "bytes") return BodyKind::Bytes;
  if (name == "framed") return BodyKind::Framed;
  return std::nullopt;
}

Result<Payload> decode_body(BodyKind kind, std::string body) {
  switch (kind) {
    case BodyKind::Bytes:
      return Payload(Bytes(body.begin(), body.end()));
    case BodyKind::Json: {
      auto value = parse_json(body);
      if (!value) return fail(value.error());
      return Payload(std::move(*value));
    }
    case BodyKind::Framed:
      return decode_framed(std::move(body));
  }
  return fail("unknown argument encoding");
}

}  // namespace platform
