#include "platform/process/process.h"

#include "base/unique_fd.h"
#include "platform/process/child_reaper.h"
#include "platform/process/own_environment.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

namespace platform {
namespace {

// Owns a posix_spawn_file_actions_t or posix_spawnattr_t for one spawn.
template <typename T, int (*Init)(T*), int (*Destroy)(T*)>
struct SpawnObject {
  T value;
  SpawnObject() { Init(&value); }
  ~SpawnObject() { Destroy(&value); }
  SpawnObject(const SpawnObject&) = delete;
  SpawnObject& operator=(const SpawnObject&) = delete;
};
using FileActions = SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                posix_spawn_file_actions_destroy>;
using SpawnAttributes =
    SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// A child nobody waits for is collected by the layer's reaper, so no zombie stays.
void reap_later(pid_t pid) { (void)detail::reap(pid); }

using detail::decode_wait_status;

base::Result<ExitStatus> wait_blocking(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return base::fail(system_error_text(errno));
  }
  return decode_wait_status(status);
}

// Polls for the exit with short sleeps; used only where pidfd_open is not available.
base::Result<ExitStatus> wait_polling(pid_t pid, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return decode_wait_status(status);
    if (got < 0 && errno != EINTR) return base::fail(system_error_text(errno));
    if (std::chrono::steady_clock::now() >= deadline) {
      reap_later(pid);
      return ExitStatus{.timed_out = true};
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(10'000));
  }
}

base::Result<ExitStatus> wait_bounded(pid_t pid, std::chrono::milliseconds bound) {
  // Called through syscall(): the C header of glibc 2.36 declares pidfd_open without C linkage.
  const base::UniqueFd pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
  if (!pidfd) return wait_polling(pid, bound);

  const auto deadline = std::chrono::steady_clock::now() + bound;
  bool ended = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd entry{.fd = pidfd.get(), .events = POLLIN, .revents = 0};
    const int ready = poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (ready > 0) {
      ended = true;
      break;
    }
    if (ready == 0) break;
    if (errno != EINTR) break;
  }
  if (!ended) {
    // A last non-blocking look closes the race between the deadline and the exit.
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return decode_wait_status(status);
    reap_later(pid);
    return ExitStatus{.timed_out = true};
  }
  return wait_blocking(pid);
}

}  // namespace

std::string system_error_text(int error_number) {
  // The English description, whatever locale the toolkit set at start-up, so that pages get
  // the same text on every desktop.
  const char* description = strerrordesc_np(error_number);
  std::string text = description ? description : "Unknown error " + std::to_string(error_number);
  return text + " (os error " + std::to_string(error_number) + ")";
}

base::Result<int> spawn(const std::vector<std::string>& argv, SpawnOptions options) {
  if (argv.empty()) return base::fail(system_error_text(EINVAL));
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const std::string& argument : argv) {
    if (argument.find('\0') != std::string::npos)
      return base::fail("nul byte found in provided data");
    pointers.push_back(const_cast<char*>(argument.c_str()));
  }
  pointers.push_back(nullptr);

  FileActions actions;
  if (options.discard_output) {
    posix_spawn_file_actions_addopen(&actions.value, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions.value, STDOUT_FILENO, STDERR_FILENO);
  }
  // close_range in the child: cheap however many descriptors the parent holds, and it does
  // not depend on every opener in the process having asked for O_CLOEXEC.
  posix_spawn_file_actions_addclosefrom_np(&actions.value, STDERR_FILENO + 1);

  // The child starts with no blocked signals and default dispositions, whatever the toolkit
  // ignored or blocked in this process (an ignored SIGPIPE would otherwise be inherited).
  SpawnAttributes attributes;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes.value, &none);
  posix_spawnattr_setsigdefault(&attributes.value, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (options.own_process_group) {
    // Group 0: the child's own pid. Set before exec, so it holds when posix_spawnp returns.
    posix_spawnattr_setpgroup(&attributes.value, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  if (options.own_session) flags |= POSIX_SPAWN_SETSID;
  posix_spawnattr_setflags(&attributes.value, flags);

  // posix_spawnp searches PATH only for names without a slash, and runs the program directly
  // (vfork-like clone, so the cost does not grow with this process's memory).
  std::vector<std::string> environment = environment_for_children();
  std::vector<char*> environment_pointers;
  environment_pointers.reserve(environment.size() + 1);
  for (std::string& entry : environment) environment_pointers.push_back(entry.data());
  environment_pointers.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, pointers[0], &actions.value, &attributes.value,
                                 pointers.data(), environment_pointers.data());
  if (error != 0) return base::fail(system_error_text(error));
  return static_cast<int>(pid);
}

base::Result<void> spawn_detached(const std::vector<std::string>& argv, SpawnOptions options) {
  base::Result<int> pid = spawn(argv, options);
  if (!pid) return base::fail(pid.error());
  reap_later(*pid);
  return {};
}

base::Result<Child> spawn_watched(const std::vector<std::string>& argv, SpawnOptions options,
                                  WatchOptions watch) {
  const auto started = std::chrono::steady_clock::now();
  // A bounded child is never left behind by the process's end, even when another thread starts
  // it as the process ends.
  std::unique_lock<std::mutex> gate;
  if (watch.kill_after) {
    gate = detail::bounded_start_gate();
    if (detail::ending()) return base::fail("the program is ending");
  }
  base::Result<int> pid = spawn(argv, options);
  if (!pid) return base::fail(pid.error());
  std::optional<std::chrono::steady_clock::time_point> kill_at;
  if (watch.kill_after) kill_at = started + *watch.kill_after;
  return Child(detail::reap(*pid, kill_at, std::move(watch.on_exit), options.own_process_group));
}

int Child::pid() const { return detail::pid_of(*record_); }
std::optional<ExitStatus> Child::status() const { return detail::status_of(*record_); }
std::optional<ExitStatus> Child::wait_for(std::chrono::milliseconds bound) const {
  return detail::wait_for(*record_, bound);
}
void Child::end() const { detail::end(*record_); }

base::Result<ExitStatus> run(const std::vector<std::string>& argv, SpawnOptions options,
                             std::optional<std::chrono::milliseconds> bound) {
  base::Result<int> pid = spawn(argv, options);
  if (!pid) return base::fail(pid.error());
  if (!bound) return wait_blocking(*pid);
  return wait_bounded(*pid, *bound);
}

}  // namespace platform
