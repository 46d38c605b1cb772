// The update service's own base64 decoder (standard alphabet), lenient in the ways the page
// relies on: blanks and line breaks are skipped, the first "=" ends the text, and leftover
// bits are dropped.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace update {

// Decodes one self-contained piece of base64 text. Any byte outside the alphabet, other than
// tab, line feed, carriage return and blank, before the first "=" fails with "bad base64".
base::Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// The same into `out`, whose earlier contents are replaced; a failure leaves it unspecified.
// Reusing one vector spares a multi-megabyte allocation (and its page faults) per chunk.
base::Result<void> decode_base64_into(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace update
