#include "platform/dirs/data_dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace platform {

DataDirHold hold_data_dir(const std::filesystem::path& dir) {
  // The descriptors stay open until the process ends, which is what keeps the locks: the
  // kernel drops a flock with the last descriptor of its open file, so a crash frees it too.
  static std::mutex lock;
  static std::map<std::filesystem::path, int> held;
  std::lock_guard guard(lock);
  if (held.contains(dir)) return DataDirHold::kHeld;

  // The lock is on the directory itself, not on a file inside it: nothing another process
  // puts in the directory (a directory or a dangling link under a lock file's name) can make
  // the open fail, and a read-only file system locks all the same. O_CLOEXEC: a child (web
  // process, installer, speech) must not inherit the lock and keep it after this process.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DataDirHold::kUnusable;
  int taken = 0;
  while ((taken = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (taken != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;  // for the caller's message
    return error == EWOULDBLOCK ? DataDirHold::kBusy : DataDirHold::kUnusable;
  }
  held.emplace(dir, fd);
  return DataDirHold::kHeld;
}

}  // namespace platform
