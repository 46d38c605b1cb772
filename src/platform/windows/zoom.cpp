#include "platform/windows/zoom.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <string>

#include "platform/gobject_ptr.h"
#include "platform/gobject_signal.h"

namespace platform {

namespace {

// In per cent, as browsers step.
constexpr int kSteps[] = {50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300};

// The stored level, in whole per cent; nothing stored or unreadable is 100 %.
double read_level(const std::filesystem::path& store) {
  char* contents = nullptr;
  if (!g_file_get_contents(store.c_str(), &contents, nullptr, nullptr)) return 1.0;
  const GUniquePtr<char> owned(contents);
  char* end = nullptr;
  const gint64 percent = g_ascii_strtoll(contents, &end, 10);
  if (end == contents || percent < kSteps[0] || percent > std::end(kSteps)[-1]) return 1.0;
  return static_cast<double>(percent) / 100.0;
}

void write_level(const std::filesystem::path& store, double level) {
  const std::string text = std::to_string(std::lround(level * 100)) + "\n";
  // g_file_set_contents writes a file beside it and renames it over: never half a file.
  GErrorPtr error;
  if (!g_file_set_contents(store.c_str(), text.data(), static_cast<gssize>(text.size()),
                           GErrorOut(error))) {
    std::fprintf(stderr, "the zoom level was not kept: %s\n", error->message);
    std::fflush(stderr);
  }
}

struct Zoom {
  std::filesystem::path store;
  double wheel = 0;  // smooth scrolling's travel not yet turned into a step
};

void set_level(WebKitWebView* webview, const Zoom& zoom, double level) {
  if (std::abs(level - webkit_web_view_get_zoom_level(webview)) < 1e-9) return;
  webkit_web_view_set_zoom_level(webview, level);
  write_level(zoom.store, level);
}

// The steps asked for by a key, or nothing (0 with `reset` false).
int key_steps(const GdkEventKey* event, bool& reset) {
  reset = false;
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask() & ~GDK_SHIFT_MASK;
  if (modifiers != GDK_CONTROL_MASK) return 0;
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      return 1;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
      return -1;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
    case GDK_KEY_KP_Insert:
    case GDK_KEY_Farsi_0:
      reset = true;
      return 0;
    default:
      return 0;
  }
}

}  // namespace

double zoom_step(double level, int steps) {
  if (steps == 0) return level;
  const double percent = level * 100;
  const auto count = static_cast<std::ptrdiff_t>(std::size(kSteps));
  // Up: from the first step above the level; down: from the first step not below it, so a
  // level between two steps counts the nearer one in that direction as the first.
  const std::ptrdiff_t from =
      steps > 0 ? std::upper_bound(std::begin(kSteps), std::end(kSteps), percent + 0.5) -
                      std::begin(kSteps) - 1
                : std::lower_bound(std::begin(kSteps), std::end(kSteps), percent - 0.5) -
                      std::begin(kSteps);
  const std::ptrdiff_t to = std::clamp<std::ptrdiff_t>(from + steps, 0, count - 1);
  return kSteps[to] / 100.0;
}

void zoom_on_keys_and_wheel(WebKitWebView* webview, std::filesystem::path store) {
  auto& zoom = attach_owned<Zoom>(webview, "platform-zoom", Zoom{std::move(store), 0});
  webkit_web_view_set_zoom_level(webview, read_level(zoom.store));
  // After the view's own handlers: they hand an event to the page, and only one the page did
  // not take comes round again and gets this far.
  connect<gboolean(WebKitWebView*, GdkEventKey*)>(
      webview, "key-press-event",
      [&zoom](WebKitWebView* view, GdkEventKey* event) -> gboolean {
        bool reset = false;
        const int steps = key_steps(event, reset);
        if (!steps && !reset) return FALSE;
        set_level(view, zoom, reset ? 1.0 : zoom_step(webkit_web_view_get_zoom_level(view), steps));
        return TRUE;
      },
      G_CONNECT_AFTER);
  connect<gboolean(WebKitWebView*, GdkEventScroll*)>(
      webview, "scroll-event",
      [&zoom](WebKitWebView* view, GdkEventScroll* event) -> gboolean {
        const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
        if (modifiers != GDK_CONTROL_MASK) return FALSE;
        int steps = 0;
        if (event->direction == GDK_SCROLL_UP) {
          steps = 1;
        } else if (event->direction == GDK_SCROLL_DOWN) {
          steps = -1;
        } else if (event->direction == GDK_SCROLL_SMOOTH) {
          zoom.wheel += event->delta_y;
          if (std::abs(zoom.wheel) < 1) return TRUE;
          steps = zoom.wheel < 0 ? 1 : -1;
          zoom.wheel = 0;
        } else {
          return FALSE;
        }
        set_level(view, zoom, zoom_step(webkit_web_view_get_zoom_level(view), steps));
        return TRUE;
      },
      G_CONNECT_AFTER);
}

}  // namespace platform
