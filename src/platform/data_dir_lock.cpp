#include "platform/data_dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace platform {

bool hold_data_dir(const std::filesystem::path& dir) {
  // The descriptors stay open until the process ends, which is what keeps the locks: the
  // kernel drops a flock with the last descriptor of its open file, so a crash frees it too.
  static std::mutex lock;
  static std::map<std::filesystem::path, int> held;
  std::lock_guard guard(lock);
  if (held.contains(dir)) return true;

  const std::filesystem::path file = dir / "instance.lock";
  // O_CLOEXEC: a child (web process, installer, speech) must not inherit the lock and keep
  // it after this process has ended.
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return true;
  int taken = 0;
  while ((taken = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (taken != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return !busy;
  }
  held.emplace(dir, fd);
  return true;
}

}  // namespace platform
