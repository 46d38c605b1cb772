// Paths as the page sees them: their bytes read as UTF-8.
#pragma once

#include <filesystem>
#include <string>

#include "base/utf8.h"

namespace update {

inline std::string path_text(const std::filesystem::path& path) {
  return base::lossy_utf8(path.native());
}

}  // namespace update
