// Internal to the layer: the one thread that waits for the children nobody else waits for.
// It runs only while it has children to watch, so an idle program keeps no thread for it.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/process/process.h"

namespace platform::detail {

struct ChildRecord;

// Hands `pid`, a child of this process that nobody else waits for, to the reaper. When
// `kill_at` is given and the child still runs then, it is killed (SIGKILL) and reported with
// `timed_out` set; with `group` (the child leads its own process group) the whole group is.
// `on_exit` runs on the reaper's thread once the child has been collected.
std::shared_ptr<ChildRecord> reap(pid_t pid,
                                  std::optional<std::chrono::steady_clock::time_point> kill_at = {},
                                  std::function<void(const ExitStatus&)> on_exit = {},
                                  bool group = false);

// Held while a bounded child is started and handed to the reaper. The process's end takes it
// before it kills the bounded children, so a child that another thread starts meanwhile is
// either among them or never started: `ending()` then says so, with the gate held.
std::unique_lock<std::mutex> bounded_start_gate();
bool ending();

// Kills the child (its group with `group`) unless it has been collected already.
void end(ChildRecord& record);

// How the child ended, or nothing while it runs: also right when it has ended and the reaper
// has not collected it yet.
std::optional<ExitStatus> status_of(const ChildRecord& record);

// Waits until the child has been collected, at most `bound`.
std::optional<ExitStatus> wait_for(const ChildRecord& record, std::chrono::milliseconds bound);

pid_t pid_of(const ChildRecord& record);

// A status from waitpid as an ExitStatus (timed_out left unset).
ExitStatus decode_wait_status(int status);

}  // namespace platform::detail
