// Parsing a constructor string such as "https://*.example.com/path?query#hash" into a
// URLPatternInit of pattern strings.
// https://urlpattern.spec.whatwg.org/#constructor-string-parsing
#pragma once

#include <string_view>

#include "url/url_pattern.h"

namespace url::pattern {

// https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
Result<URLPatternInit> parse_constructor_string(std::string_view input);

}  // namespace url::pattern
