// Internal to the layer: a data directory that can be read but not written (a read-only file
// system, a home mounted so) still holds the user's saved sign-in. The session starts from a
// private copy of it in the user's runtime directory, removed when the program ends.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace platform {

// Copies what `data_dir` holds into a new directory (0700) under $XDG_RUNTIME_DIR (else the
// temporary directory), named for `identifier` and this process, and returns it. The copy is
// removed at the program's end. Fails, leaving nothing, when nothing could be copied.
base::Result<std::filesystem::path> private_copy_of(const std::filesystem::path& data_dir,
                                                    std::string_view identifier);

}  // namespace platform
