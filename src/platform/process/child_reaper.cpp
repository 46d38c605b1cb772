#include "platform/process/child_reaper.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform::detail {

using Clock = std::chrono::steady_clock;

struct ChildRecord {
  pid_t pid = 0;
  int pidfd = -1;  // -1 when the kernel has no pidfd_open: then the reaper polls
  std::optional<Clock::time_point> kill_at;
  bool group = false;  // leads its own process group: a kill reaches the group
  bool killed = false;
  std::function<void(const ExitStatus&)> on_exit;
  std::optional<ExitStatus> status;  // set once collected
};

namespace {
// Only while `record` has not been collected (the reaper's mutex held): until then its pid, and
// the group it leads, cannot have been given to another process.
void kill_child(const ChildRecord& record) {
  ::kill(record.group ? -record.pid : record.pid, SIGKILL);
}
}  // namespace

ExitStatus decode_wait_status(int status) {
  ExitStatus result;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.code = WTERMSIG(status);
  }
  return result;
}

namespace {

// Without pidfds a child's end wakes nobody, so the reaper looks this often.
constexpr std::chrono::milliseconds kPollingInterval{50};

class Reaper;
Reaper& reaper();

constexpr char kThreadName[] = "child-reaper";  // at most 15 characters

class Reaper {
 public:
  // Everything below is guarded by `mutex`, and a child is collected (waitpid) only while it
  // is held: so status_of, which holds it too, sees either the collected status or the child
  // still unreaped, never a child that vanished in between.
  std::mutex mutex;
  std::condition_variable collected;

  void watch(const std::shared_ptr<ChildRecord>& record) {
    std::lock_guard lock(mutex);
    watched_.push_back(record);
    if (record->kill_at && !kill_at_exit_registered_) {
      kill_at_exit_registered_ = std::atexit([] { reaper().kill_bounded(); }) == 0;
    }
    if (wake_fd_ < 0) wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (running_) {
      if (wake_fd_ >= 0) (void)!write(wake_fd_, &kOne, sizeof kOne);
      return;
    }
    try {
      std::thread([this] {
        // Named so that it can be told apart in /proc/PID/task, top and gdb.
        pthread_setname_np(pthread_self(), kThreadName);
        loop();
      }).detach();
      running_ = true;
    } catch (const std::system_error&) {
      // No thread to be had: the children stay zombies after they end, until this process
      // does. Better that than to fail a start that already happened; the next watch tries
      // again and takes these along.
    }
  }

 private:
  static constexpr std::uint64_t kOne = 1;

  // A child with a bound must not outlive it, and the process ending first must not leave it
  // running on its own (a hung speech cancel would stay for good).
  void kill_bounded() {
    auto gate = bounded_start_gate();
    std::lock_guard lock(mutex);
    exiting_ = true;
    for (const auto& record : watched_) {
      if (record->kill_at) kill_child(*record);
    }
  }

  void loop() {
    std::vector<pollfd> fds;
    std::vector<std::pair<std::shared_ptr<ChildRecord>, ExitStatus>> ended;
    std::unique_lock lock(mutex);
    for (;;) {
      collect(ended);
      if (!ended.empty()) {
        collected.notify_all();
        lock.unlock();
        for (auto& [record, status] : ended) {
          if (record->on_exit) record->on_exit(status);
        }
        ended.clear();
        lock.lock();
        continue;  // watch() may have added children meanwhile
      }
      if (watched_.empty()) {
        running_ = false;
        return;
      }

      fds.clear();
      if (wake_fd_ >= 0) fds.push_back({.fd = wake_fd_, .events = POLLIN, .revents = 0});
      std::optional<Clock::duration> wait;
      const auto now = Clock::now();
      for (const auto& record : watched_) {
        if (record->pidfd >= 0) {
          fds.push_back({.fd = record->pidfd, .events = POLLIN, .revents = 0});
        } else {
          wait = std::min(wait.value_or(kPollingInterval), Clock::duration(kPollingInterval));
        }
        if (record->kill_at) {
          const auto left = std::max(*record->kill_at - now, Clock::duration::zero());
          wait = std::min(wait.value_or(left), left);
        }
      }
      int timeout = -1;
      if (wait) {
        // Rounded up, so the deadline has passed when poll returns.
        timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*wait).count());
      }
      lock.unlock();
      (void)poll(fds.data(), fds.size(), timeout);
      if (wake_fd_ >= 0) {
        std::uint64_t count = 0;
        (void)!read(wake_fd_, &count, sizeof count);
      }
      lock.lock();
    }
  }

  // Kills the children past their deadline and collects every child that has ended.
  void collect(std::vector<std::pair<std::shared_ptr<ChildRecord>, ExitStatus>>& ended) {
    const auto now = Clock::now();
    std::erase_if(watched_, [&](const std::shared_ptr<ChildRecord>& record) {
      if (record->kill_at && *record->kill_at <= now) {
        kill_child(*record);
        record->killed = true;
        record->kill_at.reset();
      }
      int status = 0;
      const pid_t got = waitpid(record->pid, &status, WNOHANG);
      if (got == 0 || (got < 0 && errno == EINTR)) return false;
      // got < 0 otherwise: someone else took it (ECHILD); report it as gone.
      record->status = got == record->pid ? decode_wait_status(status) : ExitStatus{};
      record->status->timed_out = record->killed;
      if (record->pidfd >= 0) close(record->pidfd);
      record->pidfd = -1;
      ended.emplace_back(record, *record->status);
      return true;
    });
  }

  std::vector<std::shared_ptr<ChildRecord>> watched_;
  bool running_ = false;
  bool kill_at_exit_registered_ = false;
  int wake_fd_ = -1;

 public:
  bool exiting_ = false;  // under the start gate
};

std::mutex start_gate;  // never destroyed before the last exit handler: a plain global

// Never destroyed: a detached reaper thread may still use it while the process exits.
Reaper& reaper() {
  static Reaper* instance = new Reaper;
  return *instance;
}

}  // namespace

std::unique_lock<std::mutex> bounded_start_gate() { return std::unique_lock(start_gate); }

bool ending() { return reaper().exiting_; }

std::shared_ptr<ChildRecord> reap(pid_t pid, std::optional<Clock::time_point> kill_at,
                                  std::function<void(const ExitStatus&)> on_exit, bool group) {
  auto record = std::make_shared<ChildRecord>();
  record->pid = pid;
  record->group = group;
  // Called through syscall(): the C header of glibc 2.36 declares pidfd_open without C linkage.
  record->pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  record->kill_at = kill_at;
  record->on_exit = std::move(on_exit);
  reaper().watch(record);
  return record;
}

std::optional<ExitStatus> status_of(const ChildRecord& record) {
  std::lock_guard lock(reaper().mutex);
  if (record.status) return record.status;
  // A look that leaves the child for the reaper to collect.
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(record.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
      info.si_pid != record.pid) {
    return std::nullopt;
  }
  ExitStatus status;
  status.exited = info.si_code == CLD_EXITED;
  status.code = info.si_status;
  status.timed_out = record.killed;
  return status;
}

std::optional<ExitStatus> wait_for(const ChildRecord& record, std::chrono::milliseconds bound) {
  std::unique_lock lock(reaper().mutex);
  reaper().collected.wait_for(lock, bound, [&] { return record.status.has_value(); });
  return record.status;
}

void end(ChildRecord& record) {
  std::lock_guard lock(reaper().mutex);
  if (!record.status) kill_child(record);
}

pid_t pid_of(const ChildRecord& record) { return record.pid; }

}  // namespace platform::detail
