// Percent-encoding of single code points, for the parser. Internal to the url library.
#pragma once

#ifndef URL_INSIDE_LIBRARY
#error "internal to the url library; include its public headers instead"
#endif

#include <string>
#include <string_view>

#include "url/url.h"

namespace url::detail {

// Whether the byte or ASCII code point is in the percent-encode set.
// https://url.spec.whatwg.org/#percent-encoded-bytes
bool in_encode_set(char32_t c, EncodeSet set);

// https://url.spec.whatwg.org/#utf-8-percent-encode of one code point, appended to out.
void append_percent_encoded(std::string& out, char32_t c, EncodeSet set);

// Whether the code points at `at` are "%" followed by two ASCII hex digits.
bool starts_with_percent_escape(std::u32string_view s, std::size_t at);

}  // namespace url::detail
