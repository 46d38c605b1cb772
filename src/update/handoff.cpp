// orvel_update_install: checks the finished download, starts it by its kind and ends the
// program shortly after so the installer can replace it, unless the installer failed at once.
#include "update/handoff.h"

#include <sys/stat.h>

#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include "base/try.h"
#include "platform/process.h"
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

std::vector<std::string> handoff_command(const std::filesystem::path& path) {
  const std::string name = ascii_lower(platform::lossy_utf8(path.filename().native()));
  const std::string_view lower = name;
  if (lower.ends_with(".exe") || lower.ends_with(".msi")) {
    return {path.native(), "/S", "/UPDATE", "/R"};
  }
  if (lower.ends_with(".appimage")) {
    struct stat info {};
    // Made executable whatever it was; when that fails, the start itself tells.
    if (::stat(path.c_str(), &info) == 0) (void)::chmod(path.c_str(), 0755);
    return {path.native()};
  }
  return {"xdg-open", path.native()};
}

}  // namespace

platform::Result<std::string> install_with_key(const platform::AppHandle& app, DownloadState& state,
                                               const std::optional<std::string>& signature,
                                               std::string_view public_key) {
  DownloadState::Fields fields;
  {
    std::lock_guard lock(state.lock);
    if (!state.fields.path) return platform::fail("no download in progress");
    fields = state.fields;
  }
  const std::filesystem::path& path = *fields.path;

  // The size of what the path leads to, symbolic links followed.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || info.st_size == 0 ||
      static_cast<std::uint64_t>(info.st_size) != fields.received) {
    return platform::fail("incomplete download");
  }
  if (fields.total != 0 && fields.total != fields.received) return platform::fail("size mismatch");

  if (!public_key.empty()) {
    if (auto verified = verify_signature(path, signature, public_key); !verified) {
      return platform::fail(verified.error());
    }
  }

  auto started = platform::spawn_watched(handoff_command(path), {.discard_output = true});
  if (!started) return platform::fail(started.error());

  // At the deadline the program ends, unless the child has already failed: xdg-open with no
  // handler for the file, or an AppImage that cannot run, ends at once with a non-zero status,
  // and closing the window then would leave the user with nothing installed. A child still
  // running, or one that ended with status 0 (xdg-open handing the file to the desktop), lets
  // the exit go ahead. The answer stays the path either way, and a later install may retry.
  const auto deadline = std::chrono::steady_clock::now() + kExitDelay;
  auto exit_unless_failed = [app, child = *started, deadline] {
    std::this_thread::sleep_until(deadline);
    if (const auto ended = child.status(); ended && !(ended->exited && ended->code == 0)) return;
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

platform::Result<std::string> install(const platform::AppHandle& app, DownloadState& state,
                                      const std::optional<std::string>& signature) {
  TRY(self_update_allowed());
  return install_with_key(app, state, signature, ORVEL_UPDATE_PUBLIC_KEY);
}

}  // namespace update
