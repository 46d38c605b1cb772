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

enum class DataDirHold {
  kHeld,      // this process holds the directory (also when it took it earlier)
  kBusy,      // another running process holds it
  kUnusable,  // it cannot be opened or locked at all; errno says why
};

// Takes an exclusive advisory lock (flock) on the directory `dir` itself and keeps it for the
// life of the process. An `instance.lock` file left by earlier versions is not used and is
// left where it is.
DataDirHold hold_data_dir(const std::filesystem::path& dir);

}  // namespace platform
