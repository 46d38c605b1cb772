#include "platform/windows/load_retry.h"

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/app/signal.h"
#include "platform/windows/top_navigation_guard.h"

namespace platform {
namespace {

// True for the failures of a top-frame load that mean "the server was not reached": the ones
// worth trying again. A response of any status, a certificate failure, and a load that was
// cancelled or turned into a download are not among them.
bool is_unreachable_error(const GError* error) {
  if (error == nullptr) return false;
  // The engine passes the network stack's errors on with their own domains.
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_TIMED_OUT:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_NOT_FOUND:
      case G_IO_ERROR_CONNECTION_CLOSED:  // also G_IO_ERROR_BROKEN_PIPE
      case G_IO_ERROR_NOT_CONNECTED:
      case G_IO_ERROR_PARTIAL_INPUT:  // the connection ended before any response
      case G_IO_ERROR_PROXY_FAILED:
        return true;
      default:
        return false;
    }
  }
  if (error->domain == G_RESOLVER_ERROR) {
    return error->code == G_RESOLVER_ERROR_NOT_FOUND ||
           error->code == G_RESOLVER_ERROR_TEMPORARY_FAILURE;
  }
  // The connection ended before the handshake was done (NOT_TLS is how the TLS backend names a
  // peer that hung up mid-handshake). A certificate the engine refuses is a failure of its own
  // kind and keeps the engine's handling.
  if (error->domain == G_TLS_ERROR) {
    return error->code == G_TLS_ERROR_NOT_TLS || error->code == G_TLS_ERROR_EOF;
  }
  if (error->domain == WEBKIT_NETWORK_ERROR) return error->code == WEBKIT_NETWORK_ERROR_TRANSPORT;
  return false;
}

using Clock = std::chrono::steady_clock;

class LoadRetry {
 public:
  LoadRetry(WebKitWebView* view, std::string error_page, std::string home)
      : view_(view), error_page_(std::move(error_page)), home_(std::move(home)) {
    monitor_ = g_network_monitor_get_default();
    network_down_ = !g_network_monitor_get_network_available(monitor_);
    // Route changes come as "network-changed"; some monitors (the network manager's) tell of
    // a network that came up only through the property.
    changed_handler_ = g_signal_connect(monitor_, "network-changed",
                                        G_CALLBACK(&LoadRetry::on_network_changed), this);
    available_handler_ = g_signal_connect(monitor_, "notify::network-available",
                                          G_CALLBACK(&LoadRetry::on_available_changed), this);
  }
  LoadRetry(const LoadRetry&) = delete;
  LoadRetry& operator=(const LoadRetry&) = delete;
  // The view is going: neither a pending try nor the network monitor may reach it any more.
  ~LoadRetry() { stop(); }

  void stop() {
    cancel_timer();
    for (gulong* handler : {&changed_handler_, &available_handler_}) {
      if (*handler != 0) g_signal_handler_disconnect(monitor_, *handler);
      *handler = 0;
    }
    stopped_ = true;
  }

  // Returns true when the failure is handled here, so the engine shows no page of its own.
  bool failed(WebKitLoadEvent event, const char* uri, const GError* error) {
    if (stopped_) return false;
    // A load that fails while the error page is on its way has cancelled it.
    loading_error_page_ = false;
    // A failure after the response began means the server answered: that is content.
    if (event != WEBKIT_LOAD_STARTED || !is_unreachable_error(error)) {
      // A try that was cancelled or turned away leaves the error page where it was, so the
      // tries go on; a page the engine shows instead ends them when it commits.
      if (showing_error_page_ && timer_ == 0) schedule();
      return false;
    }
    if (!showing_error_page_) {
      // Shown in place of the failed load, so its history entry keeps the failed address and a
      // reload asks for that again. No base address: the page's origin is opaque, never one
      // the access policy knows.
      std::fprintf(stderr, "cannot reach %s (%s): trying again by itself\n", uri, error->message);
      std::fflush(stderr);
      loading_error_page_ = true;
      elsewhere_ = !home_.empty() && home_ != uri;
      load_own_alternate_html(view_, error_page_.c_str(), uri);
      wait_ = kFirstRetryWait;
    }
    // A failed try leaves the error page as it was: a load that fails before its response
    // never replaces what the view shows.
    schedule();
    return true;
  }

  void load_changed(WebKitLoadEvent event) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    if (loading_error_page_) {
      loading_error_page_ = false;
      showing_error_page_ = true;
      return;
    }
    // Something else is shown now: the address answered, or the engine showed a page of its own
    // for a failure that is not retried.
    if (showing_error_page_) {
      std::fprintf(stderr, "showing %s again after %d tries\n", webkit_web_view_get_uri(view_),
                   tries_);
      std::fflush(stderr);
    }
    showing_error_page_ = false;
    tries_ = 0;
    cancel_timer();
  }

  // A new web process shows nothing of the old one, the error page included.
  void process_gone() {
    showing_error_page_ = false;
    loading_error_page_ = false;
    cancel_timer();
  }

 private:
  static gboolean on_timer(gpointer data) {
    auto* self = static_cast<LoadRetry*>(data);
    self->timer_ = 0;
    self->try_again();
    return G_SOURCE_REMOVE;
  }

  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    static_cast<LoadRetry*>(data)->network_is(available);
  }

  static void on_available_changed(GNetworkMonitor* monitor, GParamSpec*, gpointer data) {
    static_cast<LoadRetry*>(data)->network_is(g_network_monitor_get_network_available(monitor));
  }

  // Only a network that was down and came up counts: routes change all the time on some
  // machines, and each change must not start the waits from the beginning again.
  void network_is(bool available) {
    if (!available) {
      network_down_ = true;
    } else if (network_down_) {
      network_down_ = false;
      network_up();
    }
  }

  // Tries at once, and counts the waits from the start again: the cause may be gone.
  void network_up() {
    if (!showing_error_page_ || timer_ == 0) return;  // nothing waits, or a try is under way
    cancel_timer();
    wait_ = kFirstRetryWait;
    // A monitor that reports one change after another must not turn into a stream of loads:
    // one try a second at most.
    const auto since = Clock::now() - last_try_;
    if (since >= kFirstRetryWait) {
      try_again();
    } else {
      start_timer(kFirstRetryWait - since);
    }
  }

  // The next try after the current wait, which then doubles up to the longest.
  void schedule() {
    start_timer(wait_);
    wait_ = std::min(wait_ * 2, std::chrono::duration_cast<Clock::duration>(kLongestRetryWait));
  }

  void start_timer(Clock::duration wait) {
    cancel_timer();
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    timer_ = g_timeout_add(static_cast<guint>(ms), &LoadRetry::on_timer, this);
  }

  void try_again() {
    if (stopped_ || !showing_error_page_) return;
    if (elsewhere_ && tries_ >= kTriesElsewhere) return;
    // A load of the user's own (the engine's Reload) is under way: the next try comes after.
    if (webkit_web_view_is_loading(view_)) {
      schedule();
      return;
    }
    ++tries_;
    last_try_ = Clock::now();
    // A reload of the error page asks for the address it stands in for, and on success the
    // panel takes over that same history entry: nothing of the error page is left behind.
    reload_own(view_);
  }

  void cancel_timer() {
    if (timer_ != 0) g_source_remove(timer_);
    timer_ = 0;
  }

  WebKitWebView* view_;  // not owned: this object lives in signal closures of the view
  std::string error_page_;
  std::string home_;
  bool elsewhere_ = false;              // the error page stands in for an address other than home_
  GNetworkMonitor* monitor_ = nullptr;  // the process's default monitor, never freed
  gulong changed_handler_ = 0;
  gulong available_handler_ = 0;
  guint timer_ = 0;
  Clock::duration wait_ = kFirstRetryWait;
  Clock::time_point last_try_{};
  int tries_ = 0;
  bool loading_error_page_ = false;
  bool showing_error_page_ = false;
  bool stopped_ = false;
  bool network_down_ = false;
};

}  // namespace

void retry_unreachable_loads(WebKitWebView* view, std::string error_page, std::string home) {
  auto retry = std::make_shared<LoadRetry>(view, std::move(error_page), std::move(home));
  connect<gboolean(WebKitWebView*, WebKitLoadEvent, const char*, GError*)>(
      view, "load-failed",
      [retry](WebKitWebView*, WebKitLoadEvent event, const char* uri, GError* error) -> gboolean {
        return retry->failed(event, uri, error) ? TRUE : FALSE;
      });
  connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view, "load-changed",
      [retry](WebKitWebView*, WebKitLoadEvent event) { retry->load_changed(event); });
  connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      view, "web-process-terminated",
      [retry](WebKitWebView*, WebKitWebProcessTerminationReason) { retry->process_gone(); });
  // Destroyed with its window, before the view itself is finalized.
  connect<void(GtkWidget*)>(view, "destroy", [retry](GtkWidget*) { retry->stop(); });
}

}  // namespace platform
