#include "url/unicode.h"

#include <array>
#include <cstdint>

namespace url::detail {

bool is_url_code_point(char32_t c) {
  // ASCII alphanumeric, !$&'()*+,-./:;=?@_~
  if (is_ascii_alphanumeric(c)) return true;
  if (std::u32string_view(U"!$&'()*+,-./:;=?@_~").find(c) != std::u32string_view::npos) return true;
  // U+00A0 to U+10FFFD inclusive, excluding surrogates and noncharacters.
  if (c < 0xA0 || c > 0x10FFFD) return false;
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  if (c >= 0xFDD0 && c <= 0xFDEF) return false;
  if ((c & 0xFFFE) == 0xFFFE) return false;
  return true;
}

namespace {

// Bit 0: forbidden host code point, bit 1: forbidden domain code point, for ASCII; nothing
// above ASCII is either.
constexpr std::array<std::uint8_t, 128> kForbidden = [] {
  std::array<std::uint8_t, 128> table{};
  // U+0000 NULL, TAB, LF, CR, SPACE, #, /, :, <, >, ?, @, [, \, ], ^, |
  for (char c : std::string_view("\t\n\r #/:<>?@[\\]^|")) table[static_cast<unsigned char>(c)] = 3;
  table[0] = 3;
  // Domains also forbid the C0 controls, %, and U+007F DELETE.
  for (std::size_t c = 0; c <= 0x1F; ++c) table[c] |= 2;
  table['%'] |= 2;
  table[0x7F] |= 2;
  return table;
}();

}  // namespace

bool is_forbidden_host_code_point(char32_t c) { return c < 0x80 && (kForbidden[c] & 1) != 0; }

bool is_forbidden_domain_code_point(char32_t c) { return c < 0x80 && (kForbidden[c] & 2) != 0; }

}  // namespace url::detail
