// Cost of starting and waiting for `true` from a process that holds much memory and many open
// descriptors, as the shell does once the web engine is up: platform::run (posix_spawnp with
// close_range in the child) against fork+exec and GLib's g_spawn_sync.
//
//   bench_process_spawn [MiB of touched memory = 1024] [open descriptors = 4000] [runs = 200]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <glib.h>

#include "platform/process/process.h"

namespace {

double average_microseconds(int runs, const std::function<void()>& once) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) once();
  const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
  const int descriptors = argc > 2 ? std::atoi(argv[2]) : 4000;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 200;

  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);

  std::unique_ptr<char[]> memory(new char[mib << 20]);
  std::memset(memory.get(), 1, mib << 20);  // touched, so the pages are really mapped
  std::vector<int> open_fds;
  for (int i = 0; i < descriptors; ++i) {
    const int fd = open("/dev/null", O_RDONLY);  // no O_CLOEXEC, on purpose
    if (fd < 0) break;
    open_fds.push_back(fd);
  }
  std::printf("memory %zu MiB, %zu extra descriptors, %d runs each\n", mib, open_fds.size(), runs);

  const double ours = average_microseconds(runs, [] {
    if (!platform::run({"true"}, {.discard_output = true})) std::abort();
  });
  const double forked = average_microseconds(runs, [] {
    const pid_t pid = fork();
    if (pid == 0) {
      execlp("true", "true", nullptr);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
  });
  const double glib = average_microseconds(runs, [] {
    const char* args[] = {"true", nullptr};
    int status = 0;
    if (!g_spawn_sync(nullptr, const_cast<char**>(args), nullptr,
                      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                  G_SPAWN_STDERR_TO_DEV_NULL),
                      nullptr, nullptr, nullptr, nullptr, &status, nullptr))
      std::abort();
  });
  std::printf("platform::run  %9.1f us\nfork+exec      %9.1f us\ng_spawn_sync   %9.1f us\n", ours,
              forked, glib);
  for (int fd : open_fds) close(fd);
}
