#include "page/json_text.h"

#include <cstring>
#include <utility>

namespace page {

namespace {

// The code unit of "\uXXXX" at `at` (which holds the backslash); -1 when it is no such escape.
long escaped_unit(const std::string& text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void replace_lone_surrogate_escapes(std::string& json) {
  // Most texts hold no backslash at all.
  const char* first = static_cast<const char*>(std::memchr(json.data(), '\\', json.size()));
  if (!first) return;
  std::string out;
  out.reserve(json.size());
  std::size_t copied = 0;
  for (std::size_t at = static_cast<std::size_t>(first - json.data()); at < json.size();) {
    if (json[at] != '\\') {
      ++at;
      continue;
    }
    const long unit = escaped_unit(json, at);
    if (unit < 0) {
      at += 2;  // another escape, "\\" among them: its second character is no escape's start
      continue;
    }
    if (is_high(unit) && is_low(escaped_unit(json, at + 6))) {
      at += 12;
      continue;
    }
    if (is_high(unit) || is_low(unit)) {
      out.append(json, copied, at - copied);
      out += "\xEF\xBF\xBD";
      at += 6;
      copied = at;
      continue;
    }
    at += 6;
  }
  if (copied == 0) return;
  out.append(json, copied, std::string::npos);
  json = std::move(out);
}

}  // namespace page
