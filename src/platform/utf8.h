// Bytes read as UTF-8 the lossy way, as pages and the engine read them.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `bytes` as UTF-8, each ill-formed sequence (its maximal subpart, at least one byte) replaced
// by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace platform
