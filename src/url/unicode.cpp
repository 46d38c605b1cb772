#include "url/unicode.h"

namespace url::detail {

// https://encoding.spec.whatwg.org/#utf-8-decoder
std::u32string utf8_decode(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  char32_t code_point = 0;
  int bytes_needed = 0;
  int bytes_seen = 0;
  unsigned char lower_boundary = 0x80;
  unsigned char upper_boundary = 0xBF;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (bytes_needed == 0) {
      if (byte <= 0x7F) {
        out.push_back(byte);
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        bytes_needed = 1;
        code_point = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        if (byte == 0xE0) lower_boundary = 0xA0;
        if (byte == 0xED) upper_boundary = 0x9F;
        bytes_needed = 2;
        code_point = byte & 0xF;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower_boundary = 0x90;
        if (byte == 0xF4) upper_boundary = 0x8F;
        bytes_needed = 3;
        code_point = byte & 0x7;
      } else {
        out.push_back(0xFFFD);
      }
      continue;
    }
    if (byte < lower_boundary || byte > upper_boundary) {
      // The byte starts something new: emit U+FFFD for the broken sequence and reprocess it.
      code_point = 0;
      bytes_needed = bytes_seen = 0;
      lower_boundary = 0x80;
      upper_boundary = 0xBF;
      out.push_back(0xFFFD);
      --i;
      continue;
    }
    lower_boundary = 0x80;
    upper_boundary = 0xBF;
    code_point = (code_point << 6) | (byte & 0x3F);
    if (++bytes_seen != bytes_needed) continue;
    out.push_back(code_point);
    code_point = 0;
    bytes_needed = bytes_seen = 0;
  }
  if (bytes_needed != 0) out.push_back(0xFFFD);
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string utf8_sanitize(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char32_t c : utf8_decode(bytes)) append_utf8(out, c);
  return out;
}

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
