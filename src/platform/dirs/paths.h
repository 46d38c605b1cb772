// Per-user directories of an application, named by its identifier, after the XDG base
// directory rules: $XDG_DATA_HOME (else ~/.local/share), $XDG_CONFIG_HOME (else ~/.config) and
// $XDG_CACHE_HOME (else ~/.cache), each joined with the identifier.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace platform::paths {

enum class UserDir { Data, Config, Cache };

// The directory of `kind` for the application `identifier`. The variable is taken when it holds
// an absolute path; unset, empty or relative values fall back to the home directory.
std::filesystem::path app_dir(UserDir kind, std::string_view identifier);

std::filesystem::path data_dir(std::string_view identifier);
std::filesystem::path config_dir(std::string_view identifier);
std::filesystem::path cache_dir(std::string_view identifier);

// The home directory: $HOME, else the password database's entry for the user.
std::filesystem::path home_dir();

// Creates `dir` with all missing parents. A failure names the directory and the system error.
base::Result<void> create_dirs(const std::filesystem::path& dir);

// Creates `dir` readable by its owner only (0700), its missing parents as create_dirs does. An
// existing `dir` that is ours and open to others is narrowed to 0700. The web view keeps
// cookies, storage and caches in such directories: no other local account may read them.
base::Result<void> create_private_dir(const std::filesystem::path& dir);

// Creates an empty `file` readable by its owner only (0600) when it does not exist; an existing
// one that is ours and open to others is narrowed to its owner's bits.
base::Result<void> create_private_file(const std::filesystem::path& file);

}  // namespace platform::paths
