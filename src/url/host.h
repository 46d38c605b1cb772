// The host parser over code points. Internal to the url library.
#pragma once

#ifndef URL_INSIDE_LIBRARY
#error "internal to the url library; include its public headers instead"
#endif

#include <string>
#include <string_view>

#include "url/url.h"

namespace url::detail {

// https://url.spec.whatwg.org/#concept-host-parser; the result is the serialized host.
Result<std::string> parse_host(std::u32string_view input, bool is_opaque);

}  // namespace url::detail
