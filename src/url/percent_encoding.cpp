// https://url.spec.whatwg.org/#percent-encoded-bytes
#include <array>

#include "url/percent_encoding.h"
#include "url/unicode.h"

namespace url::detail {

bool in_encode_set(char32_t c, EncodeSet set) {
  // The C0 control percent-encode set: C0 controls and all code points greater than U+007E.
  if (is_c0_control(c) || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      // C0 control set and U+0020 SPACE, ", <, >, `.
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query:
    case EncodeSet::SpecialQuery:
    case EncodeSet::Path:
    case EncodeSet::Userinfo:
    case EncodeSet::Component:
    case EncodeSet::ApplicationXWwwFormUrlencoded:
      break;
  }
  // The query percent-encode set: C0 control set and U+0020 SPACE, ", #, <, >.
  if (c == ' ' || c == '"' || c == '#' || c == '<' || c == '>') return true;
  if (set == EncodeSet::Query) return false;
  // The special-query percent-encode set: query set and '.
  if (set == EncodeSet::SpecialQuery) return c == '\'';
  // The path percent-encode set: query set and ?, ^, `, {, }.
  if (c == '?' || c == '^' || c == '`' || c == '{' || c == '}') return true;
  if (set == EncodeSet::Path) return false;
  // The userinfo percent-encode set: path set and /, :, ;, =, @, [ to ^, |.
  if (c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
      c == '|')
    return true;
  if (set == EncodeSet::Userinfo) return false;
  // The component percent-encode set: userinfo set and $ to &, +, ",".
  if ((c >= '$' && c <= '&') || c == '+' || c == ',') return true;
  if (set == EncodeSet::Component) return false;
  // The application/x-www-form-urlencoded percent-encode set: component set and !, ' to ), ~.
  return c == '!' || (c >= '\'' && c <= ')') || c == '~';
}

namespace {

constexpr std::array<char, 16> kHexUpper = {'0', '1', '2', '3', '4', '5', '6', '7',
                                            '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

// https://url.spec.whatwg.org/#percent-encode
void append_percent_byte(std::string& out, unsigned char byte) {
  out.push_back('%');
  out.push_back(kHexUpper[byte >> 4]);
  out.push_back(kHexUpper[byte & 0xF]);
}

}  // namespace

void append_percent_encoded(std::string& out, char32_t c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    out.push_back(static_cast<char>(c));
    return;
  }
  std::string bytes;
  append_utf8(bytes, c);
  for (char b : bytes) append_percent_byte(out, static_cast<unsigned char>(b));
}

bool starts_with_percent_escape(std::u32string_view s, std::size_t at) {
  return at + 2 < s.size() && s[at] == '%' && is_ascii_hex_digit(s[at + 1]) &&
         is_ascii_hex_digit(s[at + 2]);
}

}  // namespace url::detail

namespace url {

// https://url.spec.whatwg.org/#string-percent-encode-after-encoding with UTF-8.
std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus) {
  std::string out;
  out.reserve(input.size());
  for (char32_t c : detail::utf8_decode(input)) {
    // 1. If spaceAsPlus is true and byte is 0x20 (SP), append "+".
    if (space_as_plus && c == ' ') {
      out.push_back('+');
      continue;
    }
    detail::append_percent_encoded(out, c, set);
  }
  return out;
}

// https://url.spec.whatwg.org/#percent-decode
std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char byte = input[i];
    // 1. If byte is not %, append byte.
    // 2. Otherwise, if byte is % and the next two bytes are not hex digits, append byte.
    if (byte != '%' || i + 2 >= input.size() ||
        !detail::is_ascii_hex_digit(static_cast<unsigned char>(input[i + 1])) ||
        !detail::is_ascii_hex_digit(static_cast<unsigned char>(input[i + 2]))) {
      out.push_back(byte);
      continue;
    }
    // 3. Otherwise, append the byte the two hex digits stand for and skip them.
    out.push_back(
        static_cast<char>(detail::hex_value(static_cast<unsigned char>(input[i + 1])) * 16 +
                          detail::hex_value(static_cast<unsigned char>(input[i + 2]))));
    i += 2;
  }
  return out;
}

}  // namespace url
