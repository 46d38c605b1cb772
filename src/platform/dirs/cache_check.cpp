#include "platform/dirs/cache_check.h"

#include <sys/statvfs.h>

#include "platform/dirs/data_dir_check.h"

namespace platform {

std::optional<std::string> cache_unusable_reason(const std::filesystem::path& cache_dir) {
  // The cache home itself too: that is where the graphics driver keeps its shader cache.
  for (const auto& dir : {cache_dir.parent_path(), cache_dir}) {
    if (auto reason = unwritable_reason(dir)) {
      return dir.string() + " cannot be written (" + *reason + ")";
    }
  }
  struct statvfs fs {};
  if (::statvfs(cache_dir.c_str(), &fs) == 0) {
    const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    if (free < kCacheFreeFloor) {
      return "the file system of " + cache_dir.string() + " is full (" +
             std::to_string(free >> 10) + " KiB free)";
    }
  }
  return std::nullopt;
}

}  // namespace platform
