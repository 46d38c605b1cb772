#include "platform/windows/web_process_recovery.h"

#include <glib.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/gobject_ptr.h"
#include "platform/gobject_signal.h"
#include "platform/windows/top_navigation_guard.h"
#include "platform/windows/unresponsive_bar.h"

OWNERSHIP_G_DELETER(GList, g_list_free);
OWNERSHIP_G_DELETER(GDateTime, g_date_time_unref);

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The engine turns is-web-process-responsive false when an input it sent has gone unanswered
// for a few seconds (3 in the engines seen); an input this long before its verdict may be the
// one it waited for.
constexpr std::chrono::seconds kVerdictLookBack{5};
constexpr std::size_t kInputsKept = 16;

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

// `text` with every `from` replaced by `to`.
std::string replace_all(std::string text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string html_escaped(std::string_view text) {
  GUniquePtr<char> escaped(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
  return escaped.get();
}

// The local time of day `wait` from now, as the user's clock shows it.
std::string time_of_day_in(Clock::duration wait) {
  GUniquePtr<GDateTime> now(g_date_time_new_now_local());
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
  GUniquePtr<GDateTime> then(g_date_time_add_seconds(now.get(), static_cast<gdouble>(seconds)));
  GUniquePtr<char> text(g_date_time_format(then.get(), "%H:%M:%S"));
  return text ? text.get() : "";
}

// A dialog of any kind is up for `view`: one the engine draws inside the view (a script dialog,
// a sign-in prompt), or a window over the view's window (the program's own dialogs, the
// leave-page question, the print dialog, a file chooser). While it is, the web process may be
// held until the user answers, and that is no hang.
bool dialog_up(WebKitWebView* view) {
  // The engine's dialogs are widgets of its own classes; the view has other children of GTK's
  // (a text view for input methods) that are always there.
  bool child = false;
  gtk_container_forall(
      GTK_CONTAINER(view),
      [](GtkWidget* widget, gpointer found) {
        if (g_str_has_prefix(G_OBJECT_TYPE_NAME(widget), "WebKit") &&
            gtk_widget_get_visible(widget)) {
          *static_cast<bool*>(found) = true;
        }
      },
      &child);
  if (child) return true;
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (!GTK_IS_WINDOW(toplevel)) return false;
  GUniquePtr<GList> windows(gtk_window_list_toplevels());
  for (GList* item = windows.get(); item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    if (GTK_WIDGET(window) != toplevel && gtk_widget_get_visible(GTK_WIDGET(window)) &&
        gtk_window_get_transient_for(window) == GTK_WINDOW(toplevel)) {
      return true;
    }
  }
  return false;
}

class Recovery : public std::enable_shared_from_this<Recovery> {
 public:
  Recovery(WebKitWebView* view, std::string first_address, std::optional<std::string> crash_page)
      : view_(view), first_address_(std::move(first_address)), crash_page_(std::move(crash_page)) {}
  Recovery(const Recovery&) = delete;
  Recovery& operator=(const Recovery&) = delete;
  // The view is going: nothing pending may fire on it.
  ~Recovery() { stop(); }

  void stop() {
    for (guint* source : {&timer_, &due_, &after_page_}) {
      if (*source != 0) g_source_remove(*source);
      *source = 0;
    }
  }

  void set_bar(GtkWidget* bar) { bar_ = bar; }

  // --- A page that leaves the user's input unanswered ---
  //
  // Only the user's own input counts, and only the engine's verdict says it went unanswered
  // (it is formed while the engine waits on input it sent): the program sends the page nothing
  // of its own and keeps no timer while the window is idle. A dialog on screen holds the page
  // as it waits for the user; input made meanwhile, and a verdict formed meanwhile, do not
  // count.

  void real_input() {
    if (dialog_up(view_)) return;
    const auto now = Clock::now();
    while (!inputs_.empty() && now - inputs_.front() > kVerdictLookBack && responsive_) {
      inputs_.pop_front();
    }
    // While the engine waits, the earliest input is the one that matters.
    if (inputs_.size() < kInputsKept) inputs_.push_back(now);
    // Input made while the engine already waits is unanswered from the start.
    if (!responsive_ && due_ == 0 && !bar_shown()) bar_due(now + kUnansweredLimit);
  }

  void responsive_changed() {
    responsive_ = webkit_web_view_get_is_web_process_responsive(view_);
    if (responsive_) {
      answered();
      return;
    }
    if (due_ != 0 || bar_shown()) return;
    const auto now = Clock::now();
    // The earliest input the engine may have been waiting on; one from before that was
    // answered, or the verdict would have come sooner.
    for (const auto input : inputs_) {
      if (now - input <= kVerdictLookBack) {
        bar_due(input + kUnansweredLimit);
        return;
      }
    }
  }

  // The user chose to wait: the bar comes back only after another input goes unanswered.
  void wait() {
    inputs_.clear();
    std::fprintf(stderr, "the page is not answering input: the user waits\n");
    std::fflush(stderr);
  }

  // The user chose to reload: the process is ended, and the termination reloads.
  void reload_by_user() {
    ended_by_user_ = true;
    webkit_web_view_terminate_web_process(view_);
  }

  // --- A web process that ended ---

  void terminated(WebKitWebProcessTerminationReason reason) {
    // The address is taken now: after the reload it would be the same, and a crash before any
    // commit has none.
    const char* uri = webkit_web_view_get_uri(view_);
    if (uri != nullptr && *uri != '\0') address_ = uri;
    answered();  // the next process starts with nothing unanswered
    responsive_ = true;
    const char* why = std::exchange(ended_by_user_, false)
                          ? "left input unanswered and was ended at the user's choice"
                          : reason_text(reason);
    if (timer_ != 0) return;  // a reload is already on its way

    const auto now = Clock::now();
    while (!reloads_.empty() && now - reloads_.front() >= kReloadWindow) reloads_.pop_front();
    if (reloads_.size() < static_cast<std::size_t>(kReloadsPerWindow)) {
      say(why, "reloading");
      reloads_.push_back(now);
      // The program's page stands in until the new process shows the page.
      if (show_crash_page(Clock::duration::zero())) {
        reload_after_page_ = true;
      } else {
        load_page();
      }
      return;
    }
    const auto wait = reloads_.front() + kReloadWindow - now;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    say(why, "reloading in " + std::to_string((ms + 999) / 1000) + " s");
    show_crash_page(wait);
    timer_ = g_timeout_add(static_cast<guint>(ms), &Recovery::on_timer, this);
  }

  void committed() {
    if (std::exchange(loading_crash_page_, false)) {
      if (std::exchange(reload_after_page_, false)) {
        // Not from inside the engine's signal: the next load cancels nothing of this one.
        after_page_ = g_idle_add(&Recovery::on_after_page, this);
      }
      return;
    }
    // The page itself is shown again: by the reload, or by the user (the page's link, which
    // loads at once).
    if (timer_ != 0) {
      g_source_remove(timer_);
      timer_ = 0;
      reloads_.push_back(Clock::now());
      std::fprintf(stderr, "reloaded at the user's choice: %s\n", address().c_str());
      std::fflush(stderr);
    }
  }

  void load_failed() {
    // The program's page did not come: the page is loaded without it.
    if (std::exchange(loading_crash_page_, false) && std::exchange(reload_after_page_, false)) {
      load_page();
    }
  }

 private:
  bool bar_shown() const { return bar_ && gtk_widget_get_visible(bar_); }

  void bar_due(Clock::time_point when) {
    const auto wait = std::max(Clock::duration::zero(), when - Clock::now());
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    due_ = g_timeout_add(static_cast<guint>(ms), &Recovery::on_due, this);
  }

  static gboolean on_due(gpointer data) {
    auto* self = static_cast<Recovery*>(data);
    self->due_ = 0;
    self->maybe_show_bar();
    return G_SOURCE_REMOVE;
  }

  void maybe_show_bar() {
    if (responsive_ || !bar_) return;
    if (dialog_up(view_)) {
      // Held by a dialog: what was typed before it is forgotten, as the page had its answer
      // to give.
      inputs_.clear();
      return;
    }
    std::fprintf(stderr, "the page has left input unanswered for %lld s: asking the user\n",
                 static_cast<long long>(kUnansweredLimit.count()));
    std::fflush(stderr);
    show_unresponsive_bar(bar_);
  }

  // The page answered (or is gone): nothing waits for it any more.
  void answered() {
    inputs_.clear();
    if (due_ != 0) g_source_remove(due_);
    due_ = 0;
    if (bar_shown()) gtk_widget_hide(bar_);
  }

  static gboolean on_timer(gpointer data) {
    auto* self = static_cast<Recovery*>(data);
    self->timer_ = 0;
    self->reloads_.push_back(Clock::now());
    self->load_page();
    return G_SOURCE_REMOVE;
  }

  static gboolean on_after_page(gpointer data) {
    auto* self = static_cast<Recovery*>(data);
    self->after_page_ = 0;
    self->load_page();
    return G_SOURCE_REMOVE;
  }

  // Shows the program's page, saying when the page is loaded again; false when there is none.
  bool show_crash_page(Clock::duration wait) {
    if (!crash_page_) return false;
    std::string html = replace_all(*crash_page_, "{{time}}", time_of_day_in(wait));
    html = replace_all(std::move(html), "{{address}}", html_escaped(address()));
    loading_crash_page_ = true;
    // In place of the address, so the window's history keeps it; no base address, so the
    // page's origin is opaque and the access policy admits nothing of it.
    load_own_alternate_html(view_, html.c_str(), address().c_str());
    return true;
  }

  // One line per death, so a window that went blank says why.
  void say(const char* why, const std::string& what) const {
    std::fprintf(stderr, "the web process %s: %s %s\n", why, what.c_str(), address().c_str());
    std::fflush(stderr);
  }

  const std::string& address() const { return address_.empty() ? first_address_ : address_; }

  void load_page() {
    // A fresh load rather than a reload: it works the same whether or not the dead process
    // had committed anything, and starts a new web process.
    load_own_uri(view_, address());
  }

  WebKitWebView* view_;       // not owned: this object lives in signal closures of the view
  GtkWidget* bar_ = nullptr;  // a child of the view's window, which outlives this object's use
  std::string first_address_;
  std::optional<std::string> crash_page_;
  std::string address_;
  std::deque<Clock::time_point> reloads_;
  guint timer_ = 0;       // the reload the allowance makes wait
  guint after_page_ = 0;  // the reload once the program's page is shown
  bool loading_crash_page_ = false;
  bool reload_after_page_ = false;

  std::deque<Clock::time_point> inputs_;  // recent real inputs, oldest first
  bool responsive_ = true;
  guint due_ = 0;  // when the bar is shown if the engine still waits
  bool ended_by_user_ = false;
};

}  // namespace

GtkWidget* recover_dead_web_process(WebKitWebView* view, std::string first_address,
                                    std::optional<std::string> crash_page) {
  auto recovery = std::make_shared<Recovery>(view, std::move(first_address), std::move(crash_page));
  std::weak_ptr<Recovery> weak = recovery;
  GtkWidget* bar = new_unresponsive_bar(
      [weak] {
        if (auto self = weak.lock()) self->wait();
      },
      [weak] {
        if (auto self = weak.lock()) self->reload_by_user();
      });
  recovery->set_bar(bar);
  connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      view, "web-process-terminated",
      [recovery](WebKitWebView*, WebKitWebProcessTerminationReason reason) {
        recovery->terminated(reason);
      });
  connect<void(WebKitWebView*, GParamSpec*)>(
      view, "notify::is-web-process-responsive",
      [recovery](WebKitWebView*, GParamSpec*) { recovery->responsive_changed(); });
  // Ahead of the view's own handlers, which pass the input on to the page.
  auto input = [recovery](GtkWidget*, GdkEvent* event) -> gboolean {
    // A touch counts once, as it begins; its moves are one input with it.
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type != GDK_TOUCH_UPDATE && type != GDK_TOUCH_END && type != GDK_TOUCH_CANCEL) {
      recovery->real_input();
    }
    return FALSE;
  };
  connect<gboolean(GtkWidget*, GdkEvent*)>(view, "button-press-event", input);
  connect<gboolean(GtkWidget*, GdkEvent*)>(view, "key-press-event", input);
  connect<gboolean(GtkWidget*, GdkEvent*)>(view, "touch-event", input);
  connect<void(WebKitWebView*, WebKitLoadEvent)>(view, "load-changed",
                                                 [recovery](WebKitWebView*, WebKitLoadEvent event) {
                                                   if (event == WEBKIT_LOAD_COMMITTED)
                                                     recovery->committed();
                                                 });
  connect<gboolean(WebKitWebView*, WebKitLoadEvent, const char*, GError*)>(
      view, "load-failed", [recovery](WebKitWebView*, WebKitLoadEvent, const char*, GError*) {
        recovery->load_failed();
        return FALSE;
      });
  connect<void(GtkWidget*)>(view, "destroy", [recovery](GtkWidget*) { recovery->stop(); });
  return bar;
}

}  // namespace platform
