// The update service's own base64 decoder (standard alphabet), lenient in the ways the page
// relies on: blanks and line breaks are skipped, the first "=" ends the text, and leftover
// bits are dropped.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace update {

// Decodes one self-contained piece of base64 text. Any byte outside the alphabet, other than
// tab, line feed, carriage return and blank, before the first "=" fails with "bad base64".
platform::Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace update
