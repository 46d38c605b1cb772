/*
 * Turns an HTML template into one finished page in two steps: keep_case cuts out the sections of
 * the other causes, then render_error_page walks what is left and fills in the fields. Cutting
 * first means braces in a dropped section are never looked at. Only values go through escaped, so
 * the template's own markup comes out as written.
 */
#include "platform/windows/error_page.h"

#include <algorithm>

namespace platform {
namespace {

constexpr std::string_view kOpen = "<section data-case=\"";
constexpr std::string_view kClose = "</section>";

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The closing quote is part of the search, so the whole name must match: "dns" is not found in
// data-case="dns-slow".
bool has_case(std::string_view page, std::string_view cause) {
  return page.find(std::string(kOpen) + std::string(cause) + "\"") != std::string_view::npos;
}

// `page` with every case section but `cause`'s cut out.
std::string keep_case(std::string_view page, std::string_view cause) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t open = page.find(kOpen, at);
    if (open == std::string_view::npos) break;
    const std::size_t name_end = page.find('"', open + kOpen.size());
    const std::size_t close = page.find(kClose, open);
    // An unfinished section ends the cutting, and everything from `at` on is then kept as it
    // stands.
    if (name_end == std::string_view::npos || close == std::string_view::npos) break;
    out.append(page.substr(at, open - at));
    const std::string_view name = page.substr(open + kOpen.size(), name_end - open - kOpen.size());
    const std::size_t end = close + kClose.size();
    if (name == cause) out.append(page.substr(open, end - open));
    at = end;
  }
  out.append(page.substr(at));
  return out;
}

}  // namespace

std::string render_error_page(std::string_view page_template, std::string_view cause,
                              const PageFields& fields) {
  const std::string page =
      keep_case(page_template, has_case(page_template, cause) ? cause : "unreachable");
  // One pass: a value is never read again for fields, whatever it holds.
  std::string out;
  std::size_t at = 0;
  while (at < page.size()) {
    const std::size_t open = page.find('{', at);
    if (open == std::string::npos) break;
    out.append(page, at, open - at);
    const std::size_t close = page.find('}', open);
    const PageFields::value_type* field = nullptr;
    if (close != std::string::npos) {
      const std::string_view name(page.data() + open + 1, close - open - 1);
      for (const auto& candidate : fields) {
        // The search goes on after a match, so of two pairs with the same name the last one wins.
        if (candidate.first == name) field = &candidate;
      }
    }
    if (field) {
      out += escaped(field->second);
      at = close + 1;
    } else {
      // Only the brace is copied, so a field right behind a stray one is still found: in
      // "a{b{cause}" the name "b{cause" is unknown, and the scan resumes at "b" and then matches
      // "cause".
      out += '{';
      at = open + 1;
    }
  }
  out.append(page, std::min(at, page.size()));
  return out;
}

}  // namespace platform
