// Child processes started with an argument list (never through a shell), found through PATH
// when the program name has no slash, with only descriptors 0 to 2 open in the child.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace platform {

struct SpawnOptions {
  bool discard_output = false;  // standard output and error to the null device
  // The child leads a process group of its own, so that ending it (a bound, end(), this
  // process's exit) also ends whatever it started, and a terminal's signals to our group do not
  // reach it.
  bool own_process_group = false;
  // The child leads a session of its own (and so a process group): a terminal that closes or
  // a ^C reaches neither it nor what it starts. For children that must outlive this process.
  bool own_session = false;
};

// Starts `argv[0]` with `argv`. A failure is the system error text
// "<description> (os error <number>)"; an argument holding a NUL byte fails with
// "nul byte found in provided data".
// Returns the child's pid.
base::Result<int> spawn(const std::vector<std::string>& argv, SpawnOptions options = {});

// Starts a child that nobody waits for; it is reaped when it ends so that no zombie stays.
base::Result<void> spawn_detached(const std::vector<std::string>& argv, SpawnOptions options = {});

// How a waited-for child ended.
struct ExitStatus {
  bool exited = false;  // ended by exit() rather than by a signal
  int code = 0;
  // Still running when the bound passed: run() then leaves it to be reaped later; a child of
  // spawn_watched() was killed at its kill_after.
  bool timed_out = false;
};

namespace detail {
struct ChildRecord;
}

// A started child that the layer waits for in the background. Copies share the one child.
class Child {
 public:
  explicit Child(std::shared_ptr<detail::ChildRecord> record) : record_(std::move(record)) {}

  int pid() const;
  // How the child ended, or nothing while it runs. A child that has just ended is seen as
  // ended, however far the background wait has got.
  std::optional<ExitStatus> status() const;
  // Waits at most `bound` for the child to end; nothing when it still runs then.
  std::optional<ExitStatus> wait_for(std::chrono::milliseconds bound) const;
  // Kills (SIGKILL) the child, and its process group when it leads one, unless it has already
  // been collected; returns at once, the reaper collects it.
  void end() const;

 private:
  std::shared_ptr<detail::ChildRecord> record_;
};

struct WatchOptions {
  // Still running this long after the start, the child is killed (SIGKILL), with its process
  // group when it leads one; its status then has `timed_out` set. Still running when this
  // process exits, it is killed then, the same way.
  std::optional<std::chrono::milliseconds> kill_after;
  // Runs once the child has ended, on the layer's waiting thread, not the caller's.
  std::function<void(const ExitStatus&)> on_exit;
};

// Starts a child that the layer waits for, so no zombie stays, and whose end can be asked for.
base::Result<Child> spawn_watched(const std::vector<std::string>& argv, SpawnOptions options = {},
                                  WatchOptions watch = {});

// Starts a child and waits for it, at most `bound` when one is given.
base::Result<ExitStatus> run(const std::vector<std::string>& argv, SpawnOptions options = {},
                             std::optional<std::chrono::milliseconds> bound = std::nullopt);

// The system error text for an errno value: "<description> (os error <number>)".
std::string system_error_text(int error_number);

}  // namespace platform
