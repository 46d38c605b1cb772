/*
 * Keeps the open windows in a map ordered by label, which also makes labels unique.
 */
#include "platform/core/window_registry.h"

namespace platform {

bool WindowRegistry::add(WindowEntry entry) {
  // Copied before the entry is moved, so key and entry both keep the label.
  std::string label = entry.label;
  return windows_.emplace(std::move(label), std::move(entry)).second;
}

void WindowRegistry::remove(std::string_view label) {
  if (auto it = windows_.find(label); it != windows_.end()) windows_.erase(it);
}

// The pointer stays valid until that entry is removed; adding other windows does not disturb it.
const WindowEntry* WindowRegistry::find(std::string_view label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : &it->second;
}

std::optional<std::string> WindowRegistry::label_for(WebKitWebView* webview) const {
  for (const auto& [label, entry] : windows_) {
    if (entry.webview.get() == webview) return label;
  }
  return std::nullopt;
}

std::vector<std::string> WindowRegistry::labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, entry] : windows_) labels.push_back(label);
  return labels;
}

}  // namespace platform
