// JSON text as the engine writes it, made ready for a UTF-8 reader.
#pragma once

#include <string>

namespace page {

// The engine's JSON writer spells a lone surrogate as an escape ("\udc00"), which no UTF-8 reader
// can take; each becomes U+FFFD instead, as in a raw string or any text the engine hands to
// native code. Paired surrogates are never escaped by it; an escaped pair (text from elsewhere)
// stays as it is.
void replace_lone_surrogate_escapes(std::string& json);

}  // namespace page
