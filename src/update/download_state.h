// The one record of an installer download, shared by the update commands.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "update/serial_worker.h"

namespace update {

struct DownloadState {
  struct Fields {
    std::optional<std::filesystem::path> path;  // absent: no download in progress
    std::uint64_t total = 0;                    // announced size, 0 when none was announced
    std::uint64_t received = 0;                 // decoded bytes appended since begin
  };

  std::mutex lock;  // guards `fields`: every read and write holds it
  Fields fields;

  // Set while an install is under way: from the installer's start until the program ends, or
  // until the installer has failed at once and a later install may try again. Shared with the
  // exit timer, which may outlive the record.
  std::shared_ptr<std::atomic<bool>> installing = std::make_shared<std::atomic<bool>>(false);

  // Chunks handed to `writer` whose answer has not yet been given on the UI thread (read and
  // written there only). Shared with the answers under way.
  std::shared_ptr<std::size_t> unanswered = std::make_shared<std::size_t>(0);

  // At the program's end, after the writer's last chunk: a download cut short (an announced
  // size not reached) leaves no file under the installer's name, which could pass for the
  // installer, and says so on one line.
  struct CutShortRemover {
    const Fields& fields;
    ~CutShortRemover();
  };
  CutShortRemover remover{fields};
  // Decodes and appends chunks off the UI thread, in call order. Last, so that it finishes its
  // queue while the fields above still exist.
  std::unique_ptr<SerialWorker> writer = std::make_unique<SerialWorker>();
};

}  // namespace update
