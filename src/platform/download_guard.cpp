#include "platform/download_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <memory>

#include "platform/gobject_ptr.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/signal.h"

namespace platform {

namespace {

// A navigation counts as the user's when the engine says a gesture led to it and the view had
// a real click or key press shortly before: the engine's word alone would also cover a script
// that a much earlier click left running.
constexpr gint64 kInputToNavigationUs = 5 * G_USEC_PER_SEC;
// How long a gestured navigation may take to turn into a download (the server answers first).
constexpr gint64 kNavigationToDownloadUs = 60 * G_USEC_PER_SEC;
constexpr const char* kGesturesKey = "platform-user-gestures";

struct Gestures {
  gint64 last_input = 0;  // monotonic µs; 0: none yet
  struct Navigation {
    std::string uri;
    gint64 time;
  };
  std::deque<Navigation> navigations;  // newest last

  void forget_old(gint64 now) {
    while (!navigations.empty() && now - navigations.front().time > kNavigationToDownloadUs) {
      navigations.pop_front();
    }
  }
  // Takes the gestured navigation to `uri`, if there is one.
  bool take(const std::string& uri, gint64 now) {
    forget_old(now);
    for (auto it = navigations.begin(); it != navigations.end(); ++it) {
      if (it->uri == uri) {
        navigations.erase(it);
        return true;
      }
    }
    return false;
  }
};

Gestures* gestures_of(WebKitWebView* webview) {
  return webview ? static_cast<Gestures*>(g_object_get_data(G_OBJECT(webview), kGesturesKey))
                 : nullptr;
}

void note_navigation(WebKitWebView* webview, WebKitPolicyDecision* decision,
                     WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return;
  }
  Gestures* gestures = gestures_of(webview);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (!gestures || !action || !webkit_navigation_action_is_user_gesture(action)) return;
  const gint64 now = g_get_monotonic_time();
  if (gestures->last_input == 0 || now - gestures->last_input > kInputToNavigationUs) return;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) return;
  gestures->forget_old(now);
  gestures->navigations.push_back({uri, now});
}

bool asked_for_by_user(WebKitDownload* download) {
  Gestures* gestures = gestures_of(webkit_download_get_web_view(download));
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return gestures && uri && gestures->take(uri, g_get_monotonic_time());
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

void watch_user_gestures(WebKitWebView* webview) {
  auto* gestures = new Gestures();
  g_object_set_data_full(G_OBJECT(webview), kGesturesKey, gestures,
                         [](gpointer data) { delete static_cast<Gestures*>(data); });
  // Ahead of the view's own handlers, which pass the event on to the page.
  auto note_input = [gestures](GtkWidget*, GdkEvent*) -> gboolean {
    gestures->last_input = g_get_monotonic_time();
    return FALSE;
  };
  connect<gboolean(GtkWidget*, GdkEvent*)>(webview, "button-press-event", note_input);
  connect<gboolean(GtkWidget*, GdkEvent*)>(webview, "key-press-event", note_input);
  connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      webview, "decide-policy",
      [](WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
        note_navigation(view, decision, type);
        return FALSE;  // the engine decides as it would
      });
}

void guard_downloads(WebKitWebContext* context) {
  connect<void(WebKitWebContext*, WebKitDownload*)>(
      context, "download-started", [](WebKitWebContext*, WebKitDownload* download) {
        if (!asked_for_by_user(download)) {
          // Cancelled before a destination exists, so nothing is written anywhere.
          webkit_download_cancel(download);
          return;
        }
        connect<gboolean(WebKitDownload*, const char*)>(
            download, "decide-destination", [](WebKitDownload* d, const char* suggested) {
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

Result<std::filesystem::path> reserve_free_name(const std::filesystem::path& dir,
                                                std::string_view name) {
  if (auto created = paths::create_dirs(dir); !created) return fail(created.error());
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
      return fail("failed to create " + path.string() + ": " + system_error_text(errno));
    }
  }
  return fail("no free name for " + std::string(name) + " in " + dir.string());
}

}  // namespace platform
