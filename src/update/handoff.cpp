// orvel_update_install: checks the finished download, starts it by its kind and ends the
// program shortly after so the installer can replace it, unless the installer failed at once.
#include "update/handoff.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

#include "base/try.h"
#include "platform/process/process.h"
#include "update/admin_policy.h"
#include "update/commands.h"
#include "update/installer_name.h"
#include "update/path_text.h"
#include "update/signature.h"

#ifndef ORVEL_UPDATE_PUBLIC_KEY
#define ORVEL_UPDATE_PUBLIC_KEY ""
#endif

namespace update {
namespace {

// Long enough for the page to receive the answer before the window goes away.
constexpr std::chrono::milliseconds kExitDelay{900};

struct Handoff {
  std::vector<std::string> argv;
  const char* kind;
};

Handoff handoff_command(const std::filesystem::path& path) {
  const std::string name = ascii_lower(base::lossy_utf8(path.filename().native()));
  const std::string_view lower = name;
  if (lower.ends_with(".exe")) return {{path.native(), "/S", "/UPDATE", "/R"}, "exe"};
  if (lower.ends_with(".msi")) return {{path.native(), "/S", "/UPDATE", "/R"}, "msi"};
  if (lower.ends_with(".appimage")) {
    struct stat info {};
    // Made executable whatever it was; when that fails, the start itself tells.
    if (::stat(path.c_str(), &info) == 0) (void)::chmod(path.c_str(), 0755);
    return {{path.native()}, "appimage"};
  }
  return {{"xdg-open", path.native()}, "deb"};
}

// A start that failed, said with what failed: a program looked up on PATH and not found is not
// installed; anything else names the program and the system's reason.
std::string start_error(const std::string& program, const std::string& system_text) {
  if (program.find('/') == std::string::npos &&
      system_text == platform::system_error_text(ENOENT)) {
    return program + " is not installed";
  }
  return "failed to start " + program + ": " + system_text;
}

// Holds the one install that may be under way; let go unless the installer was started.
class InstallClaim {
 public:
  explicit InstallClaim(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {
    bool expected = false;
    held_ = flag_->compare_exchange_strong(expected, true);
  }
  InstallClaim(const InstallClaim&) = delete;
  InstallClaim& operator=(const InstallClaim&) = delete;
  ~InstallClaim() {
    if (held_) flag_->store(false);
  }
  bool held() const { return held_; }
  // The installer runs: the flag now belongs to its exit timer.
  std::shared_ptr<std::atomic<bool>> keep() {
    held_ = false;
    return flag_;
  }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
  bool held_ = false;
};

}  // namespace

base::Result<std::string> install_with_key(const platform::AppHandle& app, DownloadState& state,
                                           const std::optional<std::string>& signature,
                                           std::string_view public_key) {
  DownloadState::Fields fields;
  {
    std::lock_guard lock(state.lock);
    if (!state.fields.path) return base::fail("no download in progress");
    fields = state.fields;
  }
  const std::filesystem::path& path = *fields.path;
  // One installer at a time: a second one would race the first over the same file, and a
  // page that calls again and again would start as many installers (and exit timers).
  InstallClaim claim(state.installing);
  if (!claim.held()) return base::fail("an install is already under way");

  // The size of what the path leads to, symbolic links followed.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || info.st_size == 0 ||
      static_cast<std::uint64_t>(info.st_size) != fields.received) {
    return base::fail("incomplete download");
  }
  if (fields.total != 0 && fields.total != fields.received) return base::fail("size mismatch");

  if (!public_key.empty()) {
    if (auto verified = verify_signature(path, signature, public_key); !verified) {
      return base::fail(verified.error());
    }
  }

  const Handoff handoff = handoff_command(path);
  // The administrator's record of what the program started, whatever comes of it.
  std::fprintf(stderr, "starting installer: program %s, file %s, kind %s\n",
               handoff.argv[0].c_str(), path.c_str(), handoff.kind);
  std::fflush(stderr);
  // In a session of its own: the terminal the program was started from may close, or get a
  // ^C, while the installer works, and the program's whole group gets that signal.
  auto started =
      platform::spawn_watched(handoff.argv, {.discard_output = true, .own_session = true});
  if (!started) return base::fail(start_error(handoff.argv[0], started.error()));

  // At the deadline the program ends, unless the child has already failed: xdg-open with no
  // handler for the file, or an AppImage that cannot run, ends at once with a non-zero status,
  // and closing the window then would leave the user with nothing installed. A child still
  // running, or one that ended with status 0 (xdg-open handing the file to the desktop), lets
  // the exit go ahead. The answer stays the path either way, and a later install may retry.
  const auto deadline = std::chrono::steady_clock::now() + kExitDelay;
  auto exit_unless_failed = [app, child = *started, deadline, installing = claim.keep()] {
    std::this_thread::sleep_until(deadline);
    if (const auto ended = child.status(); ended && !(ended->exited && ended->code == 0)) {
      installing->store(false);
      return;
    }
    app.exit(0);
  };
  try {
    std::thread(std::move(exit_unless_failed)).detach();
  } catch (const std::system_error&) {
    // No thread to wait on: ask now. The request is queued behind this command's answer.
    app.exit(0);
  }

  return path_text(path);
}

base::Result<std::string> install(const platform::AppHandle& app, DownloadState& state,
                                  const std::optional<std::string>& signature) {
  TRY(self_update_allowed());
  return install_with_key(app, state, signature, ORVEL_UPDATE_PUBLIC_KEY);
}

}  // namespace update
