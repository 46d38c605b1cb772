// Where installers are written: "orvel-update" under the temporary directory.
#pragma once

#include <filesystem>

#include "platform/result.h"

namespace update {

// TMPDIR when it is set, otherwise "/tmp", joined with "orvel-update".
std::filesystem::path download_dir_path();

// Creates the download directory (mode 0700; missing parents with the default mode) or
// checks the one that is there: it must be a real directory, not a symbolic link, owned by
// this user and closed to group and others, so nobody else can plant or swap an installer.
// Failures are the system error text, or "unsafe download directory <path>: <reason>".
platform::Result<std::filesystem::path> prepare_download_dir();

}  // namespace update
