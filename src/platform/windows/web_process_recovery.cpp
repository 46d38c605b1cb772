#include "platform/windows/web_process_recovery.h"

#include <glib.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/app/signal.h"
#include "platform/windows/top_navigation_guard.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// The world the layer's pings run in: page scripts cannot see or answer them.
constexpr const char* kPingWorld = "responsiveness-watch";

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

class Recovery : public std::enable_shared_from_this<Recovery> {
 public:
  Recovery(WebKitWebView* view, std::string first_address)
      : view_(view), first_address_(std::move(first_address)) {}
  Recovery(const Recovery&) = delete;
  Recovery& operator=(const Recovery&) = delete;
  // The view is going: a reload or a watch tick still pending must not fire on it.
  ~Recovery() {
    if (timer_ != 0) g_source_remove(timer_);
    if (watch_ != 0) g_source_remove(watch_);
  }

  // Watches whether the web process answers. The engine's own verdict
  // (is-web-process-responsive) is only formed while it waits on input it sent, so a page
  // that loops with nobody touching it would never be noticed: the layer also pings the
  // process with an empty script in a world of its own, and an unanswered ping counts the
  // same. Either way, kUnansweredLimit without an answer ends the process, and the recovery
  // below loads the page again, within the reload allowance.
  void watch() {
    watch_ = g_timeout_add(static_cast<guint>(kWatchTick.count()), &Recovery::on_tick, this);
  }

  void responsive_changed() {
    if (webkit_web_view_get_is_web_process_responsive(view_)) {
      unresponsive_since_.reset();
    } else if (!unresponsive_since_) {
      unresponsive_since_ = Clock::now();
    }
  }

  // A script dialog (alert, confirm, prompt, leaving the page) holds the web process until the
  // user answers it; a ping cannot be answered meanwhile, and that is no
  // hang. The engine stops its own verdict's clock the same way. The next answered ping ends
  // the hold.
  void dialog_shown() { dialog_holds_ = true; }

  // A new document may live in another process (a swap on navigation): a ping sent to the old
  // one is not waited for.
  void committed() { ping_sent_.reset(); }

  void terminated(WebKitWebProcessTerminationReason reason) {
    // The address is taken now: after the reload it would be the same, and a crash before any
    // commit has none.
    const char* uri = webkit_web_view_get_uri(view_);
    if (uri != nullptr && *uri != '\0') address_ = uri;
    if (timer_ != 0) return;  // a reload is already on its way

    // The watch starts afresh with the next process.
    ping_sent_.reset();
    unresponsive_since_.reset();
    dialog_holds_ = false;
    const char* why = std::exchange(ended_by_watch_, false) ? kStoppedAnswering : nullptr;

    const auto now = Clock::now();
    while (!reloads_.empty() && now - reloads_.front() >= kReloadWindow) reloads_.pop_front();
    if (reloads_.size() < static_cast<std::size_t>(kReloadsPerWindow)) {
      say(reason, why, "reloading");
      reload(now);
      return;
    }
    const auto wait = reloads_.front() + kReloadWindow - now;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    say(reason, why, "reloading in " + std::to_string((ms + 999) / 1000) + " s");
    timer_ = g_timeout_add(static_cast<guint>(ms), &Recovery::on_timer, this);
  }

 private:
  static gboolean on_timer(gpointer data) {
    auto* self = static_cast<Recovery*>(data);
    self->timer_ = 0;
    self->reload(Clock::now());
    return G_SOURCE_REMOVE;
  }

  static constexpr const char* kStoppedAnswering = "stopped answering for 10 s and was ended";

  static gboolean on_tick(gpointer data) {
    static_cast<Recovery*>(data)->tick(Clock::now());
    return G_SOURCE_CONTINUE;
  }

  void tick(Clock::time_point now) {
    if (timer_ != 0) return;  // no process to watch until the reload
    if (ended_by_watch_) {
      // The ending is on its way; one that never came (no process was left) frees the watch.
      if (now - *ended_at_ < kUnansweredLimit) return;
      ended_by_watch_ = false;
      ping_sent_.reset();
      unresponsive_since_.reset();
    }
    const bool ping_unanswered =
        ping_sent_ && !dialog_holds_ && now - *ping_sent_ >= kUnansweredLimit;
    const bool engine_says_so =
        unresponsive_since_ && now - *unresponsive_since_ >= kUnansweredLimit;
    if (ping_unanswered || engine_says_so) {
      ended_by_watch_ = true;
      ended_at_ = now;
      webkit_web_view_terminate_web_process(view_);
      return;
    }
    if (!ping_sent_) ping(now);
  }

  void ping(Clock::time_point now) {
    ping_sent_ = now;
    // The answer may come after this object is gone (the view closed meanwhile).
    auto* self = new std::weak_ptr<Recovery>(weak_from_this());
    webkit_web_view_evaluate_javascript(view_, "0", -1, kPingWorld, nullptr, nullptr,
                                        &Recovery::on_pong, self);
  }

  static void on_pong(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::weak_ptr<Recovery>> self(static_cast<std::weak_ptr<Recovery>*>(data));
    // An error is an answer too: the process took the message and ran it, or is gone (which
    // the termination handles).
    GError* error = nullptr;
    if (auto* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
      g_object_unref(value);
    }
    if (error != nullptr) g_error_free(error);
    if (auto recovery = self->lock()) {
      recovery->ping_sent_.reset();
      recovery->dialog_holds_ = false;
    }
  }

  // One line per death, so a window that went blank says why.
  void say(WebKitWebProcessTerminationReason reason, const char* why,
           const std::string& what) const {
    std::fprintf(stderr, "the web process %s: %s %s\n", why ? why : reason_text(reason),
                 what.c_str(), address().c_str());
    std::fflush(stderr);
  }

  const std::string& address() const { return address_.empty() ? first_address_ : address_; }

  void reload(Clock::time_point now) {
    reloads_.push_back(now);
    // A fresh load rather than a reload: it works the same whether or not the dead process
    // had committed anything, and starts a new web process.
    load_own_uri(view_, address());
  }

  WebKitWebView* view_;  // not owned: this object lives in a signal closure of the view
  std::string first_address_;
  std::string address_;
  std::deque<Clock::time_point> reloads_;
  guint timer_ = 0;

  guint watch_ = 0;
  std::optional<Clock::time_point> ping_sent_;           // a ping not yet answered
  std::optional<Clock::time_point> unresponsive_since_;  // the engine's verdict, when false
  bool dialog_holds_ = false;
  bool ended_by_watch_ = false;  // the coming termination is the watch's
  std::optional<Clock::time_point> ended_at_;
};

}  // namespace

void recover_dead_web_process(WebKitWebView* view, std::string first_address) {
  auto recovery = std::make_shared<Recovery>(view, std::move(first_address));
  connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      view, "web-process-terminated",
      [recovery](WebKitWebView*, WebKitWebProcessTerminationReason reason) {
        recovery->terminated(reason);
      });
  connect<void(WebKitWebView*, GParamSpec*)>(
      view, "notify::is-web-process-responsive",
      [recovery](WebKitWebView*, GParamSpec*) { recovery->responsive_changed(); });
  connect<gboolean(WebKitWebView*, WebKitScriptDialog*)>(
      view, "script-dialog", [recovery](WebKitWebView*, WebKitScriptDialog*) -> gboolean {
        recovery->dialog_shown();
        return FALSE;  // the engine's own dialog is shown as ever
      });
  connect<void(WebKitWebView*, WebKitLoadEvent)>(view, "load-changed",
                                                 [recovery](WebKitWebView*, WebKitLoadEvent event) {
                                                   if (event == WEBKIT_LOAD_COMMITTED)
                                                     recovery->committed();
                                                 });
  recovery->watch();
}

}  // namespace platform
