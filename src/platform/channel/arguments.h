// Decoding of a command's page arguments, key by key, from an invocation's payload: one decoder
// for the layer's own commands and the program's.
//
// A failure is the page's rejection text, "invalid args `<key>` for command `<command>`:
// <reason>". A type mismatch reads "invalid type: <what was sent>, expected <what fits>", and a
// value of the right type outside the accepted range "invalid value: <what was sent>, expected
// <what fits>"; a scalar that was sent is shown in backticks ("integer `-1`").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/core/invoke.h"

namespace platform {

class Arguments {
 public:
  // `payload` stays borrowed; string values are moved out of it as they are decoded.
  Arguments(std::string_view command, Payload& payload);

  // A JSON string; null or absent is a failure.
  base::Result<std::string> required_string(std::string_view key);
  // A JSON string, or none for null or absent.
  base::Result<std::optional<std::string>> optional_string(std::string_view key);
  // Any JSON number as a 32-bit float; `fallback` for null or absent.
  base::Result<float> number_or(std::string_view key, float fallback);
  // A non-negative JSON integer that fits 64 bits; `fallback` for null or absent.
  base::Result<std::uint64_t> unsigned_or(std::string_view key, std::uint64_t fallback);
  // The same, where null or absent is a failure.
  base::Result<std::uint64_t> required_unsigned(std::string_view key);
  // Any JSON value, moved out; null when absent.
  base::Result<nlohmann::json> value_or_null(std::string_view key);

  bool is_bytes() const;

 private:
  // The value under `key`: nullptr when absent (a non-object payload has no keys). A bytes
  // payload, and a missing key when `required`, are failures.
  base::Result<nlohmann::json*> find(std::string_view key, bool required);
  base::Error invalid(std::string_view key, std::string_view reason) const;
  base::Result<std::uint64_t> unsigned_value(std::string_view key,
                                             const nlohmann::json& value) const;

  std::string_view command_;
  Payload& payload_;
};

}  // namespace platform
