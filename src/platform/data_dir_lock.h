// Internal to the layer: one writer per web-view data directory. The engine's cookie and
// storage databases are not made for two processes writing them at once (one loses its
// writes, "database is locked"), so the first running copy holds the directory and a later
// one keeps its website data in memory instead.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <filesystem>

namespace platform {

// Takes the advisory lock on the lock file inside `dir` and keeps it for the life of the
// process. True when this process holds the directory (also when it took it earlier); false
// when another running process does. A lock file that cannot be made at all (a read-only
// directory) counts as held: the engine then fails or copes on its own, as it did before.
bool hold_data_dir(const std::filesystem::path& dir);

}  // namespace platform
