#include "url/unicode.h"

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

bool is_forbidden_host_code_point(char32_t c) {
  // U+0000 NULL, TAB, LF, CR, SPACE, #, /, :, <, >, ?, @, [, \, ], ^, |
  using namespace std::string_view_literals;
  // The literal operator keeps the leading NULL, which a plain C string would end at.
  static constexpr std::u32string_view kForbidden = U"\0\t\n\r #/:<>?@[\\]^|"sv;
  return kForbidden.find(c) != std::u32string_view::npos;
}

bool is_forbidden_domain_code_point(char32_t c) {
  return is_forbidden_host_code_point(c) || is_c0_control(c) || c == '%' || c == 0x7F;
}

}  // namespace url::detail
