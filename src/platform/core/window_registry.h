// Internal to the layer: the open windows by label, and the label of a web view's window.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gobject_ptr.h"

namespace platform {

struct WindowEntry {
  std::string label;
  GRef<GtkWindow> window;
  GRef<WebKitWebView> webview;
};

class WindowRegistry {
 public:
  // False when a window with that label is open already.
  bool add(WindowEntry entry);
  // Forgets the window; called when it is destroyed.
  void remove(std::string_view label);

  const WindowEntry* find(std::string_view label) const;
  std::optional<std::string> label_for(WebKitWebView* webview) const;
  std::vector<std::string> labels() const;
  bool empty() const { return windows_.empty(); }

 private:
  std::map<std::string, WindowEntry, std::less<>> windows_;
};

}  // namespace platform
