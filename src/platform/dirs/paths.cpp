/*
 * Works out an application's per-user directories from the environment and creates directories and
 * files that other accounts cannot open. A UserDir kind picks a variable and a fallback, and
 * app_dir makes a root of them and appends the identifier, touching nothing on disk. The private
 * creators ask for the final mode at creation and narrow an entry that is already there.
 */
#include "platform/dirs/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/process/process.h"

namespace platform::paths {

namespace {

struct Base {
  const char* variable;
  const char* fallback;  // below the home directory
};

Base base_of(UserDir kind) {
  switch (kind) {
    case UserDir::Data:
      return {"XDG_DATA_HOME", ".local/share"};
    case UserDir::Config:
      return {"XDG_CONFIG_HOME", ".config"};
    case UserDir::Cache:
      return {"XDG_CACHE_HOME", ".cache"};
  }
  // Reached only by a value outside the enumerators, which is treated as Data.
  return {"XDG_DATA_HOME", ".local/share"};
}

std::string system_error_text(const std::string& what, const std::filesystem::path& path,
                              int error) {
  return what + " " + path.string() + ": " + platform::system_error_text(error);
}

// Takes away group and other bits from `path` when it is ours and has any. Someone else's file
// is left as it is: not ours to change, and chmod would fail anyway.
base::Result<void> narrow_to_owner(const std::filesystem::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0)
    return base::fail(system_error_text("failed to inspect", path, errno));
  // 077 selects the group and other bits: 0755 leaves 055 and goes on, 0600 leaves 0 and is done.
  if (info.st_uid != getuid() || (info.st_mode & 077) == 0) return {};
  // Masking the current mode adds no right the owner lacked: 0644 becomes 0600, 0500 stays 0500.
  if (chmod(path.c_str(), info.st_mode & 0700) != 0) {
    return base::fail(system_error_text("failed to restrict", path, errno));
  }
  return {};
}

}  // namespace

std::filesystem::path home_dir() {
  // An empty HOME counts as unset.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

std::filesystem::path app_dir(UserDir kind, std::string_view identifier) {
  const Base base = base_of(kind);
  std::filesystem::path root;
  if (const char* value = std::getenv(base.variable); value && value[0] == '/') {
    root = value;
  } else {
    root = home_dir() / base.fallback;
  }
  // An absolute right-hand side would replace the root in this join, so the identifier must be
  // relative.
  return root / identifier;
}

std::filesystem::path data_dir(std::string_view identifier) {
  return app_dir(UserDir::Data, identifier);
}
std::filesystem::path config_dir(std::string_view identifier) {
  return app_dir(UserDir::Config, identifier);
}
std::filesystem::path cache_dir(std::string_view identifier) {
  return app_dir(UserDir::Cache, identifier);
}

base::Result<void> create_dirs(const std::filesystem::path& dir) {
  std::error_code error;
  // An existing directory is no error here, so repeated calls succeed.
  std::filesystem::create_directories(dir, error);
  if (error) {
    return base::fail("failed to create directory " + dir.string() + ": " + error.message() +
                      " (os error " + std::to_string(error.value()) + ")");
  }
  return {};
}

base::Result<void> create_private_dir(const std::filesystem::path& dir) {
  if (dir.has_parent_path()) {
    if (auto parents = create_dirs(dir.parent_path()); !parents) return parents;
  }
  // The mode is given at creation, so the directory is at no moment open to others.
  if (mkdir(dir.c_str(), 0700) == 0) return {};
  if (errno != EEXIST)
    return base::fail(system_error_text("failed to create directory", dir, errno));
  return narrow_to_owner(dir);
}

base::Result<void> create_private_file(const std::filesystem::path& file) {
  // O_EXCL makes the existence check and the creation one step, and an existing file keeps its
  // contents.
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    close(fd);
    return {};
  }
  if (errno != EEXIST) return base::fail(system_error_text("failed to create", file, errno));
  return narrow_to_owner(file);
}

}  // namespace platform::paths
