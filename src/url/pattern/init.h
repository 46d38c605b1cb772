// Processing a URLPatternInit dictionary, for a pattern or for a URL to match.
// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit
#pragma once

#include <string_view>

#include "url/url_pattern.h"

namespace url::pattern {

enum class InitType { Pattern, Url };

// The values a processed dictionary starts from; absent ones start absent.
using InitDefaults = URLPatternInit;

// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit
// base_url of `defaults` is ignored.
Result<URLPatternInit> process_init(const URLPatternInit& init, InitType type,
                                    const InitDefaults& defaults);

// https://urlpattern.spec.whatwg.org/#is-an-absolute-pathname
bool is_absolute_pathname(std::string_view input, InitType type);

}  // namespace url::pattern
