#include "shell/setup.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/bridge_script.h"
#include "shell/unreachable_page.h"
#include "update/download_state.h"
#include "url/url.h"

namespace shell {

namespace {

constexpr int kInnerWidth = 1280, kInnerHeight = 800;
constexpr int kMinWidth = 480, kMinHeight = 360;

}  // namespace

platform::WebviewUrl panel_address(std::string_view panel_url) {
  // Byte-wise and case-sensitive on purpose: "HTTP://..." or "ftp://..." mean the placeholder,
  // while anything that starts with "http" must be a valid URL.
  if (!panel_url.starts_with("http")) return platform::AppUrl{"index.html"};
  auto parsed = url::parse(panel_url);
  if (!parsed) {
    std::fprintf(stderr, "invalid ORVEL_PANEL_URL: %s\n", parsed.error().c_str());
    std::fflush(stderr);
    std::abort();
  }
  return platform::ExternalUrl{std::move(parsed).value()};
}

base::Result<void> setup(platform::App& app, const PanelSettings& settings) {
  // Registered before the window exists, so every update command finds it.
  app.handle().manage<update::DownloadState>();

  const std::string bridge(reinterpret_cast<const char*>(embedded::bridge_js.data()),
                           embedded::bridge_js.size());
  const std::string unreachable(reinterpret_cast<const char*>(embedded::unreachable_html.data()),
                                embedded::unreachable_html.size());
  const std::string crashed(reinterpret_cast<const char*>(embedded::crashed_html.data()),
                            embedded::crashed_html.size());
  return platform::WindowBuilder(app, "main", panel_address(settings.panel_url))
      .title(settings.window_title)
      .initialization_script(bridge, /*main_frame_only=*/true)
      .unreachable_page(unreachable)
      .crash_page(crashed)
      .inner_size(kInnerWidth, kInnerHeight)
      .min_inner_size(kMinWidth, kMinHeight)
      .maximized(true)
      .build();
}

}  // namespace shell
