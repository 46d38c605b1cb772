/*
 * Follows the /proc link to the running executable, tries two folders worked out from its
 * directory in order, then falls back to the test hook's folder, or to an empty string.
 */
#include "platform/app/locale_dir.h"

#include <filesystem>
#include <system_error>

#include "platform/testing/test_hooks.h"

namespace platform {

std::string locale_dir() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const auto bin = self.parent_path();
    for (const auto& candidate : {bin / PLATFORM_LOCALE_FROM_BINDIR, bin / "locale"}) {
      // Passing the error code makes a missing candidate count as false instead of throwing.
      if (std::filesystem::is_directory(candidate, error)) {
        return candidate.lexically_normal().string();
      }
    }
  }
  const char* tree = test_hooks::locale_dir();
  return tree ? std::string(tree) : std::string();
}

}  // namespace platform
