// Bytes read as UTF-8 the lossy way, as pages, the engine and the URL standard read them: each
// ill-formed sequence (its maximal subpart, at least one byte) stands for one U+FFFD.
// https://encoding.spec.whatwg.org/#utf-8-decoder
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// How many bytes from `bytes[at]` make one code point as the lossy reading sees it: a
// well-formed sequence (`*well_formed` true), or the maximal subpart one U+FFFD replaces.
// `at` must be inside `bytes`.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t at, bool* well_formed);

// The code points of `bytes`, without BOM handling.
std::u32string utf8_decode(std::string_view bytes);

// https://encoding.spec.whatwg.org/#utf-8-encode of one scalar value, appended to `out`.
void append_utf8(std::string& out, char32_t code_point);

// `bytes` as valid UTF-8: well-formed sequences kept, each ill-formed one replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Whether `bytes` is well-formed UTF-8 throughout. Runs of ASCII, the usual content (base64
// text), are passed over up to 32 bytes at a time.
bool is_well_formed_utf8(std::string_view bytes);

}  // namespace base
