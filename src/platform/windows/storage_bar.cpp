/*
 * Polls the data directory's file system and shows or hides a window bar when its state changes. A
 * StorageWatch holds the timer and the last state shown; page commits and timer ticks both go
 * through check(), on the main loop. The view's signal handlers share ownership of the watch, and
 * the view's destruction stops the timer.
 */
#include "platform/windows/storage_bar.h"

#include <glib/gi18n.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/gobject_signal.h"
#include "platform/windows/window_bar.h"

namespace platform {

namespace {

// Why `dir` cannot take the session's writes now, or nothing.
std::optional<std::string> storage_fault(const std::filesystem::path& dir) {
  struct statvfs fs {};
  // Comes first because the later tests read `fs`; a missing directory ends here too.
  if (::statvfs(dir.c_str(), &fs) != 0) return "it cannot be read";
  if ((fs.f_flag & ST_RDONLY) != 0) return "it is on a read-only file system";
  if (::access(dir.c_str(), W_OK) != 0) return "it cannot be written";
  // Counts the blocks open to unprivileged users, widened before multiplying. With 200 blocks of
  // 4096 bytes, 819200 is under the floor and reads "800 KiB free"; exactly 1 MiB passes.
  const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
  if (free < kStorageFreeFloor) {
    return "its file system is full (" + std::to_string(free >> 10) + " KiB free)";
  }
  return std::nullopt;
}

class StorageWatch {
 public:
  StorageWatch(GtkWidget* bar, std::filesystem::path dir) : bar_(bar), dir_(std::move(dir)) {
    // The timer holds a bare `this`, so the watch must stay at one address and stop the timer
    // before it dies.
    timer_ = g_timeout_add_seconds(static_cast<guint>(kStorageCheckEvery.count()), &on_timer, this);
  }
  StorageWatch(const StorageWatch&) = delete;
  StorageWatch& operator=(const StorageWatch&) = delete;
  ~StorageWatch() { stop(); }

  // Clearing the id makes a second call harmless: "destroy" calls this first, the destructor
  // again.
  void stop() {
    if (timer_ != 0) g_source_remove(timer_);
    timer_ = 0;
  }

  void check() {
    const auto fault = storage_fault(dir_);
    // Acts on changes only, so a lasting fault is reported once, even if its reason changes
    // meanwhile.
    if (fault && !shown_) {
      std::fprintf(stderr, "%s: %s; changes to the page's data are not being kept\n", dir_.c_str(),
                   fault->c_str());
      std::fflush(stderr);
      show_window_bar(bar_, _("The disk is full or cannot be written: changes on the panel are "
                              "no longer being kept."));
    } else if (!fault && shown_) {
      std::fprintf(stderr, "%s takes writes again\n", dir_.c_str());
      std::fflush(stderr);
      hide_window_bar(bar_);
    }
    shown_ = fault.has_value();
  }

 private:
  static gboolean on_timer(gpointer data) {
    static_cast<StorageWatch*>(data)->check();
    return G_SOURCE_CONTINUE;
  }

  GtkWidget* bar_;  // a child of the window, which outlives the view's signals
  std::filesystem::path dir_;
  guint timer_ = 0;
  bool shown_ = false;
};

}  // namespace

GtkWidget* new_storage_bar(WebKitWebView* view, std::filesystem::path data_dir) {
  GtkWidget* bar = new_window_bar("storage", GTK_MESSAGE_ERROR, {});
  auto watch = std::make_shared<StorageWatch>(bar, std::move(data_dir));
  connect<void(WebKitWebView*, WebKitLoadEvent)>(view, "load-changed",
                                                 [watch](WebKitWebView*, WebKitLoadEvent event) {
                                                   if (event == WEBKIT_LOAD_COMMITTED)
                                                     watch->check();
                                                 });
  // Gone with the view, before the window's bar.
  connect<void(GtkWidget*)>(view, "destroy", [watch](GtkWidget*) { watch->stop(); });
  return bar;
}

}  // namespace platform
