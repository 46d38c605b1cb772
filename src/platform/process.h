// Child processes started with an argument list (never through a shell), found through PATH
// when the program name has no slash, with only descriptors 0 to 2 open in the child.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace platform {

struct SpawnOptions {
  bool discard_output = false;  // standard output and error to the null device
};

// Starts `argv[0]` with `argv`. A failure is the system error text
// "<description> (os error <number>)"; an argument holding a NUL byte fails with
// "nul byte found in provided data".
// Returns the child's pid.
Result<int> spawn(const std::vector<std::string>& argv, SpawnOptions options = {});

// Starts a child that nobody waits for; it is reaped when it ends so that no zombie stays.
Result<void> spawn_detached(const std::vector<std::string>& argv, SpawnOptions options = {});

// How a waited-for child ended.
struct ExitStatus {
  bool exited = false;  // ended by exit() rather than by a signal
  int code = 0;
  bool timed_out = false;  // still running when the bound passed (it is then reaped later)
};

// Starts a child and waits for it, at most `bound` when one is given.
Result<ExitStatus> run(const std::vector<std::string>& argv, SpawnOptions options = {},
                       std::optional<std::chrono::milliseconds> bound = std::nullopt);

// The system error text for an errno value: "<description> (os error <number>)".
std::string system_error_text(int error_number);

}  // namespace platform
