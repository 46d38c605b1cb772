#include "update/upload_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "platform/process/process.h"

namespace update {
namespace {

base::Error unsafe(const std::filesystem::path& dir, const char* reason) {
  return base::fail("unsafe download directory " + dir.string() + ": " + reason);
}

enum class Check { usable, foreign };

// Makes `dir` (mode 0700) when it is missing and checks what is there: a real directory, not a
// symbolic link, owned by this user and closed to group and others, so nobody else can plant
// or swap an installer. Whatever another account put under the name (a directory, a link, a
// file) is `foreign`: not ours to judge or touch.
base::Result<Check> check(const std::filesystem::path& dir) {
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0) {
    return base::fail("failed to inspect " + dir.string() + ": " +
                      platform::system_error_text(errno));
  }
  if (info.st_uid != ::geteuid()) return Check::foreign;
  if (S_ISLNK(info.st_mode)) return unsafe(dir, "it is a symbolic link");
  if (!S_ISDIR(info.st_mode)) return unsafe(dir, "it is not a directory");
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return unsafe(dir, "it is writable by group or others");
  }
  return Check::usable;
}

base::Result<Check> make_or_check(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return base::fail("failed to create download directory " + dir.string() + ": " +
                      platform::system_error_text(errno));
  }
  // Checked even when mkdir just made it: the name could have been taken in between.
  return check(dir);
}

// The fresh directory made when this account's own name was taken by another account, kept
// for the life of the process so every download of this run lands in the same place.
std::mutex fresh_lock;
std::optional<std::filesystem::path> fresh_dir;

base::Result<std::filesystem::path> fresh_private_dir(const std::filesystem::path& base) {
  std::lock_guard lock(fresh_lock);
  if (fresh_dir && fresh_dir->parent_path() == base.parent_path()) {
    // Never made again under its old name, which another account could have taken once it was
    // gone (a temporary-directory cleaner): used only while it is still there and ours.
    auto checked = check(*fresh_dir);
    if (checked && *checked == Check::usable) return *fresh_dir;
  }
  std::string pattern = base.string() + "-XXXXXX";
  // mkdtemp makes a new name of its own with mode 0700 and never reuses one that exists.
  if (::mkdtemp(pattern.data()) == nullptr) {
    return base::fail("failed to create download directory " + pattern + ": " +
                      platform::system_error_text(errno));
  }
  fresh_dir = pattern;
  return *fresh_dir;
}

}  // namespace

std::filesystem::path download_dir_path() {
  // Empty or relative, TMPDIR would put installers under whatever the working directory is.
  const char* tmpdir = std::getenv("TMPDIR");
  const bool usable = tmpdir != nullptr && tmpdir[0] == '/';
  return std::filesystem::path(usable ? tmpdir : "/tmp") / "orvel-update";
}

std::filesystem::path private_download_dir_path() {
  std::filesystem::path shared = download_dir_path();
  shared += "-" + std::to_string(::geteuid());
  return shared;
}

base::Result<std::filesystem::path> prepare_download_dir() {
  const std::filesystem::path dir = download_dir_path();

  const std::filesystem::path parent = dir.parent_path();
  struct stat info {};
  if (::stat(parent.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
    return base::fail("the temporary directory " + parent.string() + " is not a directory");
  }
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) {
    return base::fail("failed to create the temporary directory " + parent.string() + ": " +
                      platform::system_error_text(error.value()));
  }

  auto shared = make_or_check(dir);
  if (!shared) return base::fail(shared.error());
  if (*shared == Check::usable) return dir;

  // Another account made the shared directory first (on a shared computer with one /tmp, the
  // first to update): this account gets one of its own beside it.
  const std::filesystem::path own = private_download_dir_path();
  auto checked = make_or_check(own);
  if (!checked) return base::fail(checked.error());
  if (*checked == Check::usable) return own;
  // That name is taken by another account too: a fresh one that nobody can have planted.
  return fresh_private_dir(own);
}

}  // namespace update
