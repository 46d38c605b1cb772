// ASCII character classes and case mapping, the way the web's standards define them: only the
// 26 letters change case, whatever the locale.
// https://infra.spec.whatwg.org/#code-points
#pragma once

#include <string>
#include <string_view>

namespace base {

inline constexpr bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }
inline constexpr bool is_ascii_upper_alpha(char32_t c) { return c >= 'A' && c <= 'Z'; }
inline constexpr bool is_ascii_lower_alpha(char32_t c) { return c >= 'a' && c <= 'z'; }
inline constexpr bool is_ascii_alpha(char32_t c) {
  return is_ascii_upper_alpha(c) || is_ascii_lower_alpha(c);
}
inline constexpr bool is_ascii_alphanumeric(char32_t c) {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}
inline constexpr bool is_ascii_hex_digit(char32_t c) {
  return is_ascii_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// The value of an ASCII hex digit; only meaningful when is_ascii_hex_digit(c).
inline constexpr int hex_value(char32_t c) {
  if (is_ascii_digit(c)) return static_cast<int>(c - '0');
  return static_cast<int>((c | 0x20) - 'a' + 10);
}

inline constexpr char32_t ascii_lower(char32_t c) { return is_ascii_upper_alpha(c) ? c + 0x20 : c; }
// A byte, which may be half of a UTF-8 sequence: only A-Z change.
inline constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c;
}
// `text` with ASCII letters lower-cased; other bytes kept.
inline std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ascii_lower(c);
  return lower;
}

// Equal when lower-cased the ASCII way.
inline constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace base
