// Punycode, https://www.rfc-editor.org/rfc/rfc3492. Internal to the url library.
#pragma once

#ifndef URL_INSIDE_LIBRARY
#error "internal to the url library; include its public headers instead"
#endif

#include <optional>
#include <string>
#include <string_view>

namespace url::idna {

// Both directions take O(n log n) time for a label of n code points.

// The Punycode of input (without "xn--"), or nullopt on overflow.
std::optional<std::string> punycode_encode(std::u32string_view input);
// The code points whose Punycode is input (without "xn--"), or nullopt when input is not valid
// Punycode (uppercase digits are accepted, as the RFC asks).
std::optional<std::u32string> punycode_decode(std::string_view input);

}  // namespace url::idna
