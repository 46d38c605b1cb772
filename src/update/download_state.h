// The one record of an installer download, shared by the three update commands.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

namespace update {

struct DownloadState {
  struct Fields {
    std::optional<std::filesystem::path> path;  // absent: no download in progress
    std::uint64_t total = 0;                    // announced size, 0 when none was announced
    std::uint64_t received = 0;                 // decoded bytes appended since begin
  };

  std::mutex lock;  // guards `fields`: every read and write holds it
  Fields fields;
};

}  // namespace update
