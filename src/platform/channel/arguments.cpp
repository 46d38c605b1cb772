/*
 * Decodes a command's arguments from its payload by key and turns a mismatch into the rejection
 * text for the page. The public decoders all go through find, which yields a pointer into the
 * payload itself, then check the JSON type and convert. Strings and whole values are moved out
 * through that pointer, so a second read of the same key does not give the value again.
 */
#include "platform/channel/arguments.h"

#include "base/try.h"

namespace platform {
namespace {

using nlohmann::json;

// What the page sent, for a mismatch message.
std::string sent(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return "boolean `" + value.dump() + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::string:
      // Not quoted: a string argument may be megabytes of base64.
      return "string";
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "bytes";
    case json::value_t::discarded:
      break;
  }
  return "value";
}

std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + sent(value) + ", expected " + std::string(expected);
}

}  // namespace

// Both the command name and the payload are held by reference, so the caller has to keep them
// alive for as long as the decoder is used.
Arguments::Arguments(std::string_view command, Payload& payload)
    : command_(command), payload_(payload) {}

bool Arguments::is_bytes() const { return std::holds_alternative<Bytes>(payload_); }

base::Error Arguments::invalid(std::string_view key, std::string_view reason) const {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command_;
  text += "`: ";
  text += reason;
  return base::fail(std::move(text));
}

base::Result<json*> Arguments::find(std::string_view key, bool required) {
  // This test has to come before std::get below, which throws when the variant holds bytes. It
  // applies to optional keys too, so even a decoder with a fallback fails on a bytes payload.
  if (is_bytes()) {
    return invalid(key, "command " + std::string(command_) + " expected a value for key " +
                            std::string(key) + " but the IPC call used a bytes payload");
  }
  json& payload = std::get<json>(payload_);
  json* value = nullptr;
  if (payload.is_object()) {
    if (auto it = payload.find(key); it != payload.end()) value = &*it;
  }
  // A key that is present with JSON null is found, not missing: value then points at a null node,
  // and each decoder decides what null means.
  if (!value && required) {
    return invalid(
        key, "command " + std::string(command_) + " missing required key " + std::string(key));
  }
  return value;
}

base::Result<std::string> Arguments::required_string(std::string_view key) {
  // The dereference is sound because find with required set returns either an error or a non-null
  // pointer.
  json& value = *TRY(find(key, true));
  if (!value.is_string()) return invalid(key, invalid_type(value, "a string"));
  return std::move(value.get_ref<std::string&>());
}

base::Result<std::optional<std::string>> Arguments::optional_string(std::string_view key) {
  json* value = TRY(find(key, false));
  if (!value || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return invalid(key, invalid_type(*value, "a string"));
  return std::optional<std::string>(std::move(value->get_ref<std::string&>()));
}

base::Result<float> Arguments::number_or(std::string_view key, float fallback) {
  json* value = TRY(find(key, false));
  if (!value || value->is_null()) return fallback;
  if (!value->is_number()) return invalid(key, invalid_type(*value, "a number"));
  // Integers are accepted as well. The narrowing to float rounds: 16777217 comes out as 16777216.
  return static_cast<float>(value->get<double>());
}

base::Result<std::uint64_t> Arguments::unsigned_or(std::string_view key, std::uint64_t fallback) {
  json* value = TRY(find(key, false));
  if (!value || value->is_null()) return fallback;
  return unsigned_value(key, *value);
}

base::Result<std::uint64_t> Arguments::required_unsigned(std::string_view key) {
  // An explicit null passes find and is refused by unsigned_value as "invalid type: null, expected
  // a non-negative integer".
  return unsigned_value(key, *TRY(find(key, true)));
}

base::Result<std::uint64_t> Arguments::unsigned_value(std::string_view key,
                                                      const json& value) const {
  constexpr std::string_view expected = "a non-negative integer";
  // The reader stores every non-negative integer it parses as unsigned; a signed one is negative
  // (or was built in code). A number written with a fraction or exponent, or too large for
  // 64 bits, comes as floating point and is refused as such.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= 0) return static_cast<std::uint64_t>(number);
    // The type fits but the range does not, hence "invalid value": -1 gives "invalid value:
    // integer `-1`, expected a non-negative integer".
    return invalid(key, "invalid value: " + sent(value) + ", expected " + std::string(expected));
  }
  return invalid(key, invalid_type(value, expected));
}

base::Result<json> Arguments::value_or_null(std::string_view key) {
  json* value = TRY(find(key, false));
  // Moving from the node leaves a JSON null under the key, while the key itself stays in the
  // object.
  return value ? std::move(*value) : json();
}

}  // namespace platform
