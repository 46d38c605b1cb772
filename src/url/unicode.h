// Code points and UTF-8, as the URL parser needs them. Internal to the url library.
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

// https://encoding.spec.whatwg.org/#utf-8-decode without BOM handling: every invalid or
// truncated sequence becomes one U+FFFD per maximal subpart.
std::u32string utf8_decode(std::string_view bytes);

// https://encoding.spec.whatwg.org/#utf-8-encode of one scalar value.
void append_utf8(std::string& out, char32_t code_point);

// Valid UTF-8 as is, invalid sequences replaced by U+FFFD.
std::string utf8_sanitize(std::string_view bytes);

// https://infra.spec.whatwg.org/#code-points
inline bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_upper_alpha(char32_t c) { return c >= 'A' && c <= 'Z'; }
inline bool is_ascii_lower_alpha(char32_t c) { return c >= 'a' && c <= 'z'; }
inline bool is_ascii_alpha(char32_t c) {
  return is_ascii_upper_alpha(c) || is_ascii_lower_alpha(c);
}
inline bool is_ascii_alphanumeric(char32_t c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
inline bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
inline bool is_c0_control(char32_t c) { return c <= 0x1F; }
inline bool is_c0_control_or_space(char32_t c) { return is_c0_control(c) || c == ' '; }
inline bool is_ascii_tab_or_newline(char32_t c) { return c == '\t' || c == '\n' || c == '\r'; }
inline char32_t ascii_lower(char32_t c) { return is_ascii_upper_alpha(c) ? c + 0x20 : c; }
inline int hex_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<int>(c - '0');
  return static_cast<int>((c | 0x20) - 'a' + 10);
}

// https://url.spec.whatwg.org/#url-code-points
bool is_url_code_point(char32_t c);

// https://url.spec.whatwg.org/#forbidden-host-code-point
bool is_forbidden_host_code_point(char32_t c);
// https://url.spec.whatwg.org/#forbidden-domain-code-point
bool is_forbidden_domain_code_point(char32_t c);

}  // namespace url::detail
