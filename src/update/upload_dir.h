// Where installers are written: "orvel-update" under the temporary directory, or a directory
// of this account's own beside it when another account holds that one.
#pragma once

#include <filesystem>

#include "base/result.h"

namespace update {

// TMPDIR when it holds an absolute path, otherwise "/tmp" (also for an empty or relative
// TMPDIR), joined with "orvel-update".
std::filesystem::path download_dir_path();

// The directory of this account's own: the shared one's name followed by "-<uid>".
std::filesystem::path private_download_dir_path();

// Creates the download directory (mode 0700; missing parents with the default mode) or
// checks the one that is there: it must be a real directory, not a symbolic link, owned by
// this user and closed to group and others, so nobody else can plant or swap an installer.
// When the shared name belongs to another account, the same goes for this account's private
// directory; when that name is another account's too, a fresh directory with a random suffix
// is made and used for the rest of the process. Failures name the path and the reason:
// "failed to create download directory <path>: <system error>", "the temporary directory
// <path> is not a directory", or "unsafe download directory <path>: <reason>" for a directory
// of this account's own.
base::Result<std::filesystem::path> prepare_download_dir();

}  // namespace update
