// Internal to the layer: the window says where the teacher looks when the website data
// directory fills up or stops taking writes during a session, since the engine loses those
// writes without a word to the page.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace platform {

// Less free space than this counts as full: the engine's databases need room for their
// journals before a write goes through.
inline constexpr std::uint64_t kStorageFreeFloor = 1u << 20;
// Besides each top-frame load, the directory is looked at this often.
inline constexpr std::chrono::seconds kStorageCheckEvery{60};

// A hidden bar, floating, for the window to place above `view`: shown, with one line on
// stderr, while `data_dir` is on a full or read-only file system or cannot be written; it goes
// (with a line) when that ends. Looked at cheaply (file system figures, no write) at each
// committed top-frame load and every kStorageCheckEvery.
GtkWidget* new_storage_bar(WebKitWebView* view, std::filesystem::path data_dir);

}  // namespace platform
