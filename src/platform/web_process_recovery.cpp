#include "platform/web_process_recovery.h"

#include <glib.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "platform/signal.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

const char* reason_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was terminated";
  }
  return "ended";
}

class Recovery {
 public:
  Recovery(WebKitWebView* view, std::string first_address)
      : view_(view), first_address_(std::move(first_address)) {}
  Recovery(const Recovery&) = delete;
  Recovery& operator=(const Recovery&) = delete;
  // The view is going: a reload still pending must not fire on it.
  ~Recovery() {
    if (timer_ != 0) g_source_remove(timer_);
  }

  void terminated(WebKitWebProcessTerminationReason reason) {
    // The address is taken now: after the reload it would be the same, and a crash before any
    // commit has none.
    const char* uri = webkit_web_view_get_uri(view_);
    if (uri != nullptr && *uri != '\0') address_ = uri;
    if (timer_ != 0) return;  // a reload is already on its way

    const auto now = Clock::now();
    while (!reloads_.empty() && now - reloads_.front() >= kReloadWindow) reloads_.pop_front();
    if (reloads_.size() < static_cast<std::size_t>(kReloadsPerWindow)) {
      say(reason, "reloading");
      reload(now);
      return;
    }
    const auto wait = reloads_.front() + kReloadWindow - now;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    say(reason, "reloading in " + std::to_string((ms + 999) / 1000) + " s");
    timer_ = g_timeout_add(static_cast<guint>(ms), &Recovery::on_timer, this);
  }

 private:
  static gboolean on_timer(gpointer data) {
    auto* self = static_cast<Recovery*>(data);
    self->timer_ = 0;
    self->reload(Clock::now());
    return G_SOURCE_REMOVE;
  }

  // One line per death, so a window that went blank says why.
  void say(WebKitWebProcessTerminationReason reason, const std::string& what) const {
    std::fprintf(stderr, "the web process %s: %s %s\n", reason_text(reason), what.c_str(),
                 address().c_str());
    std::fflush(stderr);
  }

  const std::string& address() const { return address_.empty() ? first_address_ : address_; }

  void reload(Clock::time_point now) {
    reloads_.push_back(now);
    // A fresh load rather than a reload: it works the same whether or not the dead process
    // had committed anything, and starts a new web process.
    webkit_web_view_load_uri(view_, address().c_str());
  }

  WebKitWebView* view_;  // not owned: this object lives in a signal closure of the view
  std::string first_address_;
  std::string address_;
  std::deque<Clock::time_point> reloads_;
  guint timer_ = 0;
};

}  // namespace

void recover_dead_web_process(WebKitWebView* view, std::string first_address) {
  auto recovery = std::make_shared<Recovery>(view, std::move(first_address));
  connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      view, "web-process-terminated",
      [recovery](WebKitWebView*, WebKitWebProcessTerminationReason reason) {
        recovery->terminated(reason);
      });
}

}  // namespace platform
