// libFuzzer target: compiles a URL pattern from the input and matches a URL against it.
//
// Input layout: one flags byte, then the pattern, a newline, and the URL (without a newline the
// URL is the pattern text again). Flags: bit 0 ignore case; bit 1 the pattern is a dictionary
// holding it as pathname rather than a constructor string; bit 2 a base URL for both sides.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "url/url_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t newline = rest.find('\n');
  std::string pattern_text(rest.substr(0, newline));
  std::string url_text(newline == std::string_view::npos ? rest : rest.substr(newline + 1));

  url::URLPatternOptions options;
  options.ignore_case = flags & 1;
  std::optional<std::string> base;
  if (flags & 4) base = "https://example.com/base/path?q#h";

  url::URLPatternInput input = pattern_text;
  if (flags & 2) {
    url::URLPatternInit init;
    init.pathname = pattern_text;
    if (flags & 4) init.base_url = base;
    input = init;
    base.reset();
  }
  auto pattern = url::URLPattern::create(input, base, options);
  if (!pattern) return 0;
  // Every getter is a string; touch them so a broken component shows.
  std::size_t total = pattern->protocol().size() + pattern->username().size() +
                      pattern->password().size() + pattern->hostname().size() +
                      pattern->port().size() + pattern->pathname().size() +
                      pattern->search().size() + pattern->hash().size();
  (void)total;

  auto tested =
      pattern->test(url_text, (flags & 4) ? std::optional<std::string>("https://example.com/base/")
                                          : std::nullopt);
  auto executed = pattern->exec(url_text);
  url::URLPatternInit dictionary;
  dictionary.pathname = url_text;
  dictionary.search = url_text;
  dictionary.hostname = url_text;
  auto dictionary_result = pattern->exec(dictionary);
  // test() and exec() agree on the same input.
  if (tested.ok() && !(flags & 4)) {
    auto again = pattern->exec(url_text);
    if (again.ok() && *tested != again->has_value()) __builtin_trap();
  }
  (void)executed;
  (void)dictionary_result;
  return 0;
}
