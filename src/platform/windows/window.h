// A top-level window whose whole content is one web view.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "platform/core/app_core.h"
#include "url/url.h"

namespace platform {

// A page address: an external URL, or a path on the app-local origin.
struct ExternalUrl {
  url::Url url;
};
struct AppUrl {
  std::string path;  // "index.html"
};
using WebviewUrl = std::variant<ExternalUrl, AppUrl>;

struct InitScript {
  std::string source;
  bool main_frame_only = true;
};

class WindowBuilder {
 public:
  WindowBuilder(AppCore& app, std::string label, WebviewUrl url);

  WindowBuilder& title(std::string title);
  WindowBuilder& inner_size(int width, int height);
  WindowBuilder& min_inner_size(int width, int height);
  WindowBuilder& maximized(bool maximized);
  WindowBuilder& initialization_script(std::string source, bool main_frame_only);
  // HTML shown while the window's page cannot be reached (no network, a host that does not
  // resolve, a server that refuses or drops the connection); meanwhile the window loads the
  // address again by itself until it answers. The page gets an opaque origin, so the access
  // policy admits no call from it. Without one, the engine shows its own line and stays there.
  WindowBuilder& unreachable_page(std::string html);
  // HTML shown while the window's page is loaded again after its web process died, and while
  // it waits to be (a page that dies on every load is loaded a few times a minute at most):
  // "{{time}}" in it stands for the time of day of the next load, "{{address}}" for the
  // address loaded. It gets an opaque origin. Without one, the window stays empty meanwhile.
  WindowBuilder& crash_page(std::string html);

  // Creates and shows the window and starts loading its page.
  base::Result<void> build();

 private:
  AppCore& app_;
  std::string label_;
  WebviewUrl url_;
  std::string title_;
  int width_ = 800, height_ = 600;
  std::optional<std::pair<int, int>> min_size_;
  bool maximized_ = false;
  std::vector<InitScript> scripts_;
  std::optional<std::string> unreachable_page_;
  std::optional<std::string> crash_page_;
};

}  // namespace platform
