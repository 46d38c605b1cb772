/*
 * Makes a writable, per-process copy of a data directory and removes it at exit. The path goes
 * from runtime_dir through creation, copying and a pass over the modes, and is then stored in a
 * static object whose destructor deletes the tree.
 */
#include "platform/dirs/private_copy.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/dirs/paths.h"

namespace platform {

namespace {

// Removes the copies made by this process at its end.
struct Copies {
  std::filesystem::path made;
  // Runs at normal exit, with the non-throwing overload because an exception leaving a destructor
  // would end the process.
  ~Copies() {
    if (made.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(made, ignored);
  }
};
Copies copies;

std::filesystem::path runtime_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An empty or relative value is passed over like an unset one.
  if (runtime && *runtime == '/') return runtime;
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp == '/' ? tmp : "/tmp";
}

}  // namespace

base::Result<std::filesystem::path> private_copy_of(const std::filesystem::path& data_dir,
                                                    std::string_view identifier) {
  const std::filesystem::path copy =
      runtime_dir() / (std::string(identifier) + "-session-" + std::to_string(::getpid()));
  std::error_code error;
  // Process ids are reused, so a tree left by an earlier process may have this name.
  std::filesystem::remove_all(copy, error);
  if (auto made = paths::create_private_dir(copy); !made) return base::fail(made.error());
  std::filesystem::copy(
      data_dir, copy,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
      error);
  if (error) {
    std::filesystem::remove_all(copy, error);
    return base::fail("cannot copy " + data_dir.string() + ": " + error.message());
  }
  // Copied files keep their modes; the copy is the user's to write.
  for (auto it = std::filesystem::recursive_directory_iterator(copy, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // Adding keeps the other bits: a 0400 file becomes 0600.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add, error);
  }
  copies.made = copy;
  return copy;
}

}  // namespace platform
