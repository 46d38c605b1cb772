// Parsing a pattern string into a part list.
// https://urlpattern.spec.whatwg.org/#parsing-patterns
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "url/pattern/part.h"
#include "url/url.h"

namespace url::pattern {

// https://urlpattern.spec.whatwg.org/#encoding-callback
using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

// https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
Result<PartList> parse_pattern_string(std::string_view input, const Options& options,
                                      const EncodingCallback& encoding_callback);

// https://urlpattern.spec.whatwg.org/#generate-a-segment-wildcard-regexp
std::string generate_segment_wildcard_regexp(const Options& options);

// https://urlpattern.spec.whatwg.org/#escape-a-regexp-string
std::string escape_regexp_string(std::string_view input);

// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
std::string escape_pattern_string(std::string_view input);

}  // namespace url::pattern
