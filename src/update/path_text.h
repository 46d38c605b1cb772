// Paths as the page sees them: their bytes read as UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace update {

// `bytes` as UTF-8, each invalid sequence (its longest valid-looking prefix, at least one byte)
// replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

inline std::string path_text(const std::filesystem::path& path) {
  return lossy_utf8(path.native());
}

}  // namespace update
