// The update commands, as the command table calls them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/core/app_handle.h"
#include "update/download_state.h"

namespace update {

// orvel_update_begin: creates the empty download file; answers its full path.
base::Result<std::string> begin(DownloadState& state, std::string_view filename,
                                std::uint64_t total);

// orvel_update_chunk: appends one base64 piece, emits "orvel://update-progress"; answers the count.
// A piece that fails to write (a full disk) is cut off again, so it can be sent once more.
base::Result<std::uint64_t> chunk(const platform::AppHandle& app, DownloadState& state,
                                  std::string_view data);

// orvel_update_chunk as the program runs it: the policy is asked on the UI thread, then the
// piece is decoded and appended on the download's writer thread, after the pieces before it;
// the event and `done` (the same answer chunk() gives) follow on the UI thread.
void chunk_later(const platform::AppHandle& app, DownloadState& state, std::string data,
                 std::function<void(base::Result<std::uint64_t>)> done);

// Runs `run` on the UI thread once the pieces given to chunk_later before it have been
// answered: at once when none is outstanding. Begin and install go this way, so that they see
// every earlier piece written and answer after it.
void after_chunks(DownloadState& state, std::function<void()> run);

// orvel_update_install: verifies and starts the installer, then ends the program 900 ms later;
// answers the installer's full path. `signature` is the base64 Ed25519 signature, required
// only when the build names an update public key. While one installer's hand-off is under way
// (until the program ends, or the installer has failed at once), another call fails with "an
// install is already under way" and starts nothing.
base::Result<std::string> install(const platform::AppHandle& app, DownloadState& state,
                                  const std::optional<std::string>& signature);

}  // namespace update
