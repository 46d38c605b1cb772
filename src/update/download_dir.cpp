/*
 * Builds the installer directory's path and makes it ready in a fixed order: parents first, then
 * the directory itself, then checks on whatever now bears that name, the first failure ending the
 * work.
 */
#include "update/download_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/process.h"

namespace update {
namespace {

platform::Error unsafe(const std::filesystem::path& dir, const char* reason) {
  return platform::fail("unsafe download directory " + dir.string() + ": " + reason);
}

}  // namespace

std::filesystem::path download_dir_path() {
  const char* tmpdir = std::getenv("TMPDIR");
  return std::filesystem::path(tmpdir != nullptr ? tmpdir : "/tmp") / "orvel-update";
}

platform::Result<std::filesystem::path> prepare_download_dir() {
  const std::filesystem::path dir = download_dir_path();

  const std::filesystem::path parent = dir.parent_path();
  // TMPDIR set but empty gives the relative path "orvel-update", whose parent is empty, so there
  // is nothing to create.
  if (!parent.empty()) {
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (error) return platform::fail(platform::system_error_text(error.value()));
  }
  // EEXIST is let through so that a directory from an earlier run can be reused, subject to the
  // checks below.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return platform::fail(platform::system_error_text(errno));
  }

  // Checked even when mkdir just made it: the name could have been taken in between.
  struct stat info {};
  // lstat, because stat would follow a link and describe its target, and the link test could never
  // match.
  if (::lstat(dir.c_str(), &info) != 0) return platform::fail(platform::system_error_text(errno));
  if (S_ISLNK(info.st_mode)) return unsafe(dir, "it is a symbolic link");
  if (!S_ISDIR(info.st_mode)) return unsafe(dir, "it is not a directory");
  if (info.st_uid != ::geteuid()) return unsafe(dir, "it belongs to another user");
  // Only write bits count: 0755 passes, 0775 is refused.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return unsafe(dir, "it is writable by group or others");
  }
  return dir;
}

}  // namespace update
