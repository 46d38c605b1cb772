// Punycode, https://www.rfc-editor.org/rfc/rfc3492. Internal to the url library.
#pragma once

#ifndef URL_INSIDE_LIBRARY
#error "internal to the url library; include its public headers instead"
#endif

#include <optional>
#include <string>
#include <string_view>

namespace url::idna {

// Both directions cost the product of the label's length and its count of distinct code points;
// labels longer than this are refused so that a hostile host stays linear in its length. No DNS
// label is longer than 63 octets.
inline constexpr std::size_t kMaxPunycodeLabel = 1024;

// The Punycode of input (without "xn--"), or nullopt on overflow or an input over the limit.
std::optional<std::string> punycode_encode(std::u32string_view input);
// The code points whose Punycode is input (without "xn--"), or nullopt when input is not valid
// Punycode (uppercase digits are accepted, as the RFC asks).
std::optional<std::u32string> punycode_decode(std::string_view input);

}  // namespace url::idna
