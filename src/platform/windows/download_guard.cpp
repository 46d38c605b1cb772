#include "platform/windows/download_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/dirs/paths.h"
#include "platform/gobject_ptr.h"
#include "platform/gobject_signal.h"
#include "platform/process/process.h"
#include "platform/windows/guard_state.h"
#include "policy/document.h"

namespace platform {

namespace {

// Who started a download the program cannot see; the engine's gesture flag already confines a
// gestured navigation to the document the input reached (and what its handler did at once).
// A blob address also names the origin of the document that made the bytes, which a frame of
// another site cannot borrow: a blob of an origin the policy does not admit is that frame's
// file, whoever clicked. An http(s) or data: address names no starter, and the panel may
// export through either.
bool from_admitted_origin(const GuardState& state, std::string_view uri) {
  return !uri.starts_with("blob:") || state.admits(policy::origin_of(uri));
}

// One real input in an admitted document allows one download: the first of them to reach
// this point takes it. Judged when the download wants a file, long after the page side's
// report of the input has arrived, whichever of the two reached the program first.
bool takes_input(WebKitDownload* download, std::uint64_t serial) {
  GuardState* state = GuardState::of(webkit_download_get_web_view(download));
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  Input* input = state ? state->input(serial) : nullptr;
  if (!uri || !input || !input->reported || !input->admitted || input->download_taken ||
      !from_admitted_origin(*state, uri)) {
    return false;
  }
  input->download_taken = true;
  return true;
}

// The gestured navigation that led to `download`, noted by the view's guard state: the engine
// says a gesture led to it, and the view had a real click or key press shortly before (the
// engine's word alone would also cover a script that a much earlier click left running).
std::optional<std::uint64_t> input_behind(WebKitDownload* download) {
  GuardState* state = GuardState::of(webkit_download_get_web_view(download));
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!state || !uri) return std::nullopt;
  auto navigation = state->navigation_to(uri, g_get_monotonic_time(), /*take=*/true);
  if (!navigation) return std::nullopt;
  return navigation->input;
}

gboolean on_decide_destination(WebKitDownload* download, const char* suggested) {
  // Returning TRUE without a destination would hold the download forever: every way out here
  // either sets one or cancels.
  auto reserved = reserve_free_name(download_dir(), safe_file_name(suggested ? suggested : ""));
  if (!reserved) {
    webkit_download_cancel(download);
    return TRUE;
  }
  GUniquePtr<char> uri(g_filename_to_uri(reserved->c_str(), nullptr, nullptr));
  if (!uri) {
    unlink(reserved->c_str());
    webkit_download_cancel(download);
    return TRUE;
  }
  // The file is the empty one just reserved, which the engine may then replace; no file of the
  // user's is ever at that path.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

}  // namespace

void guard_downloads(WebKitWebContext* context) {
  connect<void(WebKitWebContext*, WebKitDownload*)>(
      context, "download-started", [](WebKitWebContext*, WebKitDownload* download) {
        const std::optional<std::uint64_t> input = input_behind(download);
        if (!input) {
          // Cancelled before a destination exists, so nothing is written anywhere.
          webkit_download_cancel(download);
          return;
        }
        connect<gboolean(WebKitDownload*, const char*)>(
            download, "decide-destination",
            [serial = *input](WebKitDownload* d, const char* suggested) -> gboolean {
              if (!takes_input(d, serial)) {
                webkit_download_cancel(d);
                return TRUE;
              }
              return on_decide_destination(d, suggested);
            });
      });
}

std::filesystem::path download_dir() {
  // The engine's own choice, which follows XDG's user-dirs; when that names nothing, or only the
  // home directory itself (XDG's answer when unset), the home's Downloads.
  const std::filesystem::path home = paths::home_dir();
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
      dir && *dir && std::filesystem::path(dir) != home) {
    return dir;
  }
  return home / "Downloads";
}

std::string safe_file_name(std::string_view suggested) {
  if (const std::size_t slash = suggested.find_last_of('/'); slash != std::string_view::npos) {
    suggested.remove_prefix(slash + 1);
  }
  std::string name;
  for (const char c : suggested) {
    name += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '_' : c;
  }
  // No hidden files, and never "." or "..".
  const std::size_t first = name.find_first_not_of('.');
  name = first == std::string::npos ? "" : name.substr(first);
  // Room for " (NNN)" within the usual 255-byte limit.
  if (name.size() > 200) name.resize(200);
  if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
    GUniquePtr<char> valid(g_utf8_make_valid(name.data(), static_cast<gssize>(name.size())));
    name = valid.get();
  }
  return name.empty() ? "download" : name;
}

base::Result<std::filesystem::path> reserve_free_name(const std::filesystem::path& dir,
                                                      std::string_view name) {
  if (auto created = paths::create_dirs(dir); !created) return base::fail(created.error());
  // "board.png" -> "board" + ".png"; a name without a dot, or only a leading one, has no ext.
  const std::size_t dot = name.rfind('.');
  const std::string_view stem =
      dot == 0 || dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view ext = stem.size() == name.size() ? "" : name.substr(dot);
  for (int n = 0; n < 10000; ++n) {
    std::string candidate(stem);
    if (n > 0) candidate += " (" + std::to_string(n) + ")";
    candidate += ext;
    const std::filesystem::path path = dir / candidate;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      return path;
    }
    if (errno != EEXIST) {
      return base::fail("failed to create " + path.string() + ": " + system_error_text(errno));
    }
  }
  return base::fail("no free name for " + std::string(name) + " in " + dir.string());
}

}  // namespace platform
