// Internal to the layer: whether a web-view data directory can keep a session's data, and the
// repair of a cookie database the engine could not open. The engine says nothing useful about
// either (its writes seem to succeed, a damaged cookie file signs the user out on every start),
// so the layer looks before it hands the directory over.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace platform {

// Why `dir` cannot hold the session's data ("it belongs to another account", "it is on a
// read-only file system", "writing to it fails: <system error>"), or nothing when it can. A
// small write into an unnamed file shows a full disk; nothing is left behind.
std::optional<std::string> unwritable_reason(const std::filesystem::path& dir);

// Opens the SQLite database `file` and runs the quick integrity check. A database that is not
// one (random bytes), cut short or damaged inside is renamed to "<file>.damaged-<UTC date and
// time>" with its journal files, and the new name answered; a sound, empty or missing file is
// left alone (nothing answered). A file that is busy or unreadable for another reason is not
// judged damaged. A failed rename is the error.
base::Result<std::optional<std::filesystem::path>> set_aside_damaged_database(
    const std::filesystem::path& file);

}  // namespace platform
