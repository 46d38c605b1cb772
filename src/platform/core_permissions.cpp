#include "platform/core_permissions.h"

#include <algorithm>
#include <array>

namespace platform {
namespace {

using namespace std::string_view_literals;

// Queries of the application's identity and the registration of application-level listeners.
constexpr std::array app_default{
    "core:app.name"sv,         "core:app.version"sv,           "core:app.identifier"sv,
    "core:app.package_type"sv, "core:app.register_listener"sv, "core:app.remove_listener"sv,
};

constexpr std::array event_default{
    "core:event.listen"sv,
    "core:event.unlisten"sv,
    "core:event.emit"sv,
    "core:event.emit_to"sv,
};

constexpr std::array path_default{
    "core:path.resolve_directory"sv, "core:path.resolve"sv,
    "core:path.normalize"sv,         "core:path.join"sv,
    "core:path.dirname"sv,           "core:path.extname"sv,
    "core:path.basename"sv,          "core:path.is_absolute"sv,
};

constexpr std::array resources_default{"core:resources.close"sv};

// Read-only queries of the window, plus the internal maximise toggle (a title-bar double
// click in a page-drawn title bar). Nothing that moves, resizes, closes or retitles it.
constexpr std::array window_default{
    "core:window.title"sv,          "core:window.inner_size"sv,
    "core:window.outer_size"sv,     "core:window.inner_position"sv,
    "core:window.outer_position"sv, "core:window.scale_factor"sv,
    "core:window.is_maximized"sv,   "core:window.is_minimized"sv,
    "core:window.is_fullscreen"sv,  "core:window.is_focused"sv,
    "core:window.is_visible"sv,     "core:window.is_decorated"sv,
    "core:window.is_resizable"sv,   "core:window.current_monitor"sv,
    "core:window.theme"sv,          "core:window.internal_toggle_maximize"sv,
};

constexpr std::array webview_default{
    "core:webview.position"sv,
    "core:webview.size"sv,
    "core:webview.internal_toggle_devtools"sv,
};

// The layer draws no images, menus or tray icons of its own, so these sets allow nothing; they
// exist so that an application's capability can name every area's default.
constexpr std::array<std::string_view, 0> image_default{};
constexpr std::array<std::string_view, 0> menu_default{};
constexpr std::array<std::string_view, 0> tray_default{};

// Commands that no default set allows: an application has to grant them by name.
constexpr std::array outside_defaults{
    "core:window.close"sv,
    "core:window.set_title"sv,
};

constexpr std::array sets{
    CorePermissionSet{"core:app:default", app_default},
    CorePermissionSet{"core:event:default", event_default},
    CorePermissionSet{"core:image:default", image_default},
    CorePermissionSet{"core:menu:default", menu_default},
    CorePermissionSet{"core:path:default", path_default},
    CorePermissionSet{"core:resources:default", resources_default},
    CorePermissionSet{"core:tray:default", tray_default},
    CorePermissionSet{"core:webview:default", webview_default},
    CorePermissionSet{"core:window:default", window_default},
};

template <std::size_t... N>
constexpr auto concatenate(const std::array<std::string_view, N>&... parts) {
  std::array<std::string_view, (N + ...)> all{};
  std::size_t at = 0;
  ((std::copy(parts.begin(), parts.end(), all.begin() + at), at += N), ...);
  return all;
}

constexpr auto all_commands =
    concatenate(app_default, event_default, image_default, menu_default, path_default,
                resources_default, tray_default, webview_default, window_default, outside_defaults);

}  // namespace

std::span<const std::string_view> core_commands() { return all_commands; }

std::span<const CorePermissionSet> core_default_sets() { return sets; }

const CorePermissionSet* find_core_set(std::string_view identifier) {
  auto it = std::find_if(sets.begin(), sets.end(), [&](const CorePermissionSet& set) {
    return set.identifier == identifier;
  });
  return it == sets.end() ? nullptr : &*it;
}

}  // namespace platform
