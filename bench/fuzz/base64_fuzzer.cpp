// The chunk decoder never crashes, and agrees with a decoder built another way: strip the
// blanks, cut at the first "=", check the alphabet, then decode whole groups of four.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/base64.h"

namespace {

std::optional<std::vector<std::uint8_t>> by_groups(std::string_view text) {
  static const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  text = text.substr(0, text.find('='));
  std::vector<int> values;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    const auto at = alphabet.find(c);
    if (at == std::string::npos) return std::nullopt;
    values.push_back(static_cast<int>(at));
  }
  values.resize(values.size() + 3, 0);  // zero padding for the last group
  std::vector<std::uint8_t> out;
  const std::size_t symbols = values.size() - 3;
  for (std::size_t i = 0; i < symbols; i += 4) {
    const std::uint32_t n =
        values[i] << 18 | values[i + 1] << 12 | values[i + 2] << 6 | values[i + 3];
    const std::size_t in_group = std::min<std::size_t>(4, symbols - i);
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(n >> 16),
                                   static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
    out.insert(out.end(), bytes, bytes + in_group * 6 / 8);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto decoded = update::decode_base64(text);
  const auto expected = by_groups(text);
  if (decoded.ok() != expected.has_value()) std::abort();
  if (expected && *decoded != *expected) std::abort();
  if (!decoded.ok() && decoded.error() != "bad base64") std::abort();
  return 0;
}
