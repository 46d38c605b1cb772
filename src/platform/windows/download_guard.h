// Internal to the layer: downloads happen only when the user asked the panel for one, and never
// write over a file that exists. Any frame of any site can start a download (an <a download> link,
// a response sent as an attachment); left to itself the engine saves it into the user's download
// folder without asking, replacing a file of the same name.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace platform {

// Lets through only the downloads of `context` that a gestured navigation led to, noted by
// the view's guard state (guard_state.h) after a real input that landed in a document the
// policy admits, one download per input; every other one is cancelled before anything is
// written. A download let through is saved under a free name in the user's download directory.
void guard_downloads(WebKitWebContext* context);

// The user's download directory: XDG's, else "Downloads" in the home directory.
std::filesystem::path download_dir();

// A name that is safe to create in a directory: the last component of `suggested`, with no
// path separators, control characters or leading dots; "download" when nothing is left.
std::string safe_file_name(std::string_view suggested);

// Creates an empty file in `dir` named `name`, or "stem (1).ext", "stem (2).ext", ... when that
// exists, with O_EXCL so nothing existing is touched; gives its path.
base::Result<std::filesystem::path> reserve_free_name(const std::filesystem::path& dir,
                                                      std::string_view name);

}  // namespace platform
