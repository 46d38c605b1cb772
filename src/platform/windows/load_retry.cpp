#include "platform/windows/load_retry.h"

#include <gio/gio.h>
#include <glib.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "platform/gobject_ptr.h"
#include "platform/gobject_signal.h"
#include "platform/process/process.h"
#include "platform/windows/error_page.h"
#include "platform/windows/load_failure.h"
#include "platform/windows/network_process.h"
#include "platform/windows/proxy_settings.h"
#include "platform/windows/top_navigation_guard.h"
#include "platform/windows/trust_store.h"
#include "url/url.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char kRetryKey[] = "platform-load-retry";

std::string host_of(const std::string& address) {
  auto parsed = url::parse(address);
  return parsed ? parsed->hostname() : std::string();
}

class LoadRetry {
 public:
  LoadRetry(WebKitWebView* view, std::string page_template, std::string home)
      : view_(view), template_(std::move(page_template)), home_(std::move(home)) {
    monitor_ = g_network_monitor_get_default();
    network_down_ = !g_network_monitor_get_network_available(monitor_);
    connectivity_ = g_network_monitor_get_connectivity(monitor_);
    // Route changes come as "network-changed"; some monitors (the network manager's) tell of
    // a network that came up, or of a portal, only through the properties.
    handlers_[0] = g_signal_connect(monitor_, "network-changed",
                                    G_CALLBACK(&LoadRetry::on_network_changed), this);
    handlers_[1] = g_signal_connect(monitor_, "notify::network-available",
                                    G_CALLBACK(&LoadRetry::on_available_changed), this);
    handlers_[2] = g_signal_connect(monitor_, "notify::connectivity",
                                    G_CALLBACK(&LoadRetry::on_connectivity_changed), this);
  }
  LoadRetry(const LoadRetry&) = delete;
  LoadRetry& operator=(const LoadRetry&) = delete;
  // The view is going: neither a pending try nor the network monitor may reach it any more.
  ~LoadRetry() { stop(); }

  void stop() {
    cancel(timer_);
    cancel(no_answer_timer_);
    cancel(cancelled_check_);
    for (gulong& handler : handlers_) {
      if (handler != 0) g_signal_handler_disconnect(monitor_, handler);
      handler = 0;
    }
    trust_watch_.reset();
    stopped_ = true;
  }

  // Returns true when the failure is handled here, so the engine shows no page of its own.
  bool failed(WebKitLoadEvent event, const char* uri, const GError* error) {
    if (stopped_) return false;
    cancel(no_answer_timer_);
    // A load that fails while the error page is on its way has cancelled it.
    loading_error_page_ = false;
    const bool stalled = std::exchange(stalled_, false);
    if (const unsigned status = std::exchange(proxy_status_, 0); status != 0) {
      show(failure_of_proxy_answer(status), uri, "the proxy answered " + std::to_string(status),
           status);
      return true;
    }
    std::optional<LoadFailure> cause = failure_before_response(error);
    // A failure after the response began means the server answered: that is content.
    if (event != WEBKIT_LOAD_STARTED || !cause) {
      // A try that was cancelled or turned away leaves the error page where it was, so the
      // tries go on; a page the engine shows instead ends them when it commits.
      if (showing_error_page_ && timer_ == 0) schedule();
      return false;
    }
    if (std::exchange(sign_in_declined_, false) && is_cancellation(error)) {
      show(LoadFailure::kProxySignIn, uri, "the proxy's sign-in was turned down");
      return true;
    }
    if (is_cancellation(error) && !stalled) {
      // Cancelled by the network stack's own time limit, or by another load (a click, a
      // reload, the program's own) that took its place: only the engine knows which, and
      // it says so by loading. Seen once the engine has settled.
      pending_uri_ = uri;
      pending_message_ = error->message;
      cancel(cancelled_check_);
      cancelled_check_ = g_timeout_add(200, &LoadRetry::on_cancelled_check, this);
      return false;
    }
    if (stalled) {
      const auto proxy = proxy_in_use();
      cause = proxy ? LoadFailure::kProxySilent : LoadFailure::kSlow;
      show(*cause, uri,
           "no answer in " + std::to_string(kNoAnswerLimit.count()) + " s" +
               (proxy ? " through the proxy " + *proxy : std::string()));
      return true;
    }
    show(*cause, uri, error->message);
    return true;
  }

  // A certificate this computer does not trust: never bypassed, but the program's own page,
  // and tried again every minute and when the trust store changes.
  bool failed_with_tls_errors(const char* uri, GTlsCertificate* certificate) {
    if (stopped_) return false;
    cancel(no_answer_timer_);
    loading_error_page_ = false;
    untrusted_ = GRef<GTlsCertificate>::ref(certificate);
    untrusted_host_ = host_of(uri);
    if (!trust_watch_) {
      trust_watch_ = watch_trust_store([this] { trust_store_changed(); });
    }
    show(LoadFailure::kUntrusted, uri, "certificate not trusted");
    return true;
  }

  void load_changed(WebKitLoadEvent event) {
    if (stopped_) return;
    if (event == WEBKIT_LOAD_STARTED) {
      cancel(cancelled_check_);
      // The program's own page arrives from memory; every other load gets a time limit.
      if (!loading_error_page_) {
        cancel(no_answer_timer_);
        no_answer_timer_ = g_timeout_add_seconds(static_cast<guint>(kNoAnswerLimit.count()),
                                                 &LoadRetry::on_no_answer, this);
      }
      return;
    }
    if (event != WEBKIT_LOAD_COMMITTED) return;
    cancel(no_answer_timer_);
    if (loading_error_page_) {
      loading_error_page_ = false;
      showing_error_page_ = true;
      return;
    }
    const char* uri = webkit_web_view_get_uri(view_);
    if (auto answer = proxy_answer(uri)) {
      show(answer->first, uri, "the proxy answered " + std::to_string(answer->second),
           answer->second);
      return;
    }
    // Something else is shown now: the address answered, or the engine showed a page of its own
    // for a failure that is not retried.
    if (showing_error_page_) {
      std::fprintf(stderr, "showing %s again after %d tries\n", uri ? uri : "", tries_);
      std::fflush(stderr);
    }
    showing_error_page_ = false;
    untrusted_ = {};
    trust_watch_.reset();
    portal_address_.clear();
    tries_ = 0;
    cancel(timer_);
  }

  // A new web process shows nothing of the old one, the error page included.
  void process_gone() {
    showing_error_page_ = false;
    loading_error_page_ = false;
    cancel(timer_);
    cancel(no_answer_timer_);
  }

  // A click in the program's page on one of its buttons. Only the page itself has them, and it
  // runs no script: the navigation is the user's own.
  bool navigation(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const std::string_view target = request ? webkit_uri_request_get_uri(request) : "";
    if (!target.starts_with(std::string(kPageActionScheme) + ":")) return false;
    if (showing_error_page_ && webkit_navigation_action_is_user_gesture(action)) {
      if (target == kRetryAction) sign_in_again_or_try_now();
      if (target == kOpenPortalAction) open_portal();
    }
    return true;  // never loaded
  }

  // The proxy's own answer to the tunnel comes as the answer for the https address, with its
  // status and nothing else: no header, which no server's answer lacks (and no TLS, which the
  // engine tells only once it is shown). It is never shown nor saved: the load then fails,
  // and the program's page says what the proxy said.
  bool response(WebKitResponsePolicyDecision* decision) {
    if (stopped_ || !webkit_response_policy_decision_is_main_frame_main_resource(decision))
      return false;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
    if (!uri || !g_str_has_prefix(uri, "https:")) return false;
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    SoupMessageHeadersIter iter;
    const char *name = nullptr, *value = nullptr;
    if (headers) soup_message_headers_iter_init(&iter, headers);
    if (headers && soup_message_headers_iter_next(&iter, &name, &value)) return false;
    proxy_status_ = webkit_uri_response_get_status_code(response);
    if (proxy_status_ == 0) return false;
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return true;
  }

  bool showing_error_page() const { return showing_error_page_; }

  void note_sign_in_declined() { sign_in_declined_ = declined_in_session_ = true; }

  // The network stack keeps a sign-in the user turned down for as long as its session lives,
  // and asks for that proxy no more: the page's "Sign in" then has the engine start its network
  // process anew, whose first load asks the user again. Otherwise a try at once.
  void sign_in_again_or_try_now() {
    if (cause_ != LoadFailure::kProxySignIn || !declined_in_session_) {
      try_now();
      return;
    }
    declined_in_session_ = false;
    cancel(timer_);  // no try goes to the process that is ending
    std::fprintf(stderr, "starting the engine's network process anew for the proxy's sign-in\n");
    std::fflush(stderr);
    restart_network_process(webkit_web_view_get_context(view_),
                            [view = GRef<WebKitWebView>::ref(view_)] { retry_now(view.get()); });
  }

  // Tries at once, and counts the waits from the start again.
  void try_now() {
    if (!showing_error_page_) return;
    cancel(timer_);
    wait_ = kFirstRetryWait;
    try_again();
  }

 private:
  static gboolean on_timer(gpointer data) {
    auto* self = static_cast<LoadRetry*>(data);
    self->timer_ = 0;
    self->try_again();
    return G_SOURCE_REMOVE;
  }

  static gboolean on_no_answer(gpointer data) {
    auto* self = static_cast<LoadRetry*>(data);
    self->no_answer_timer_ = 0;
    std::fprintf(stderr, "no answer from %s in %lld s: stopped\n",
                 webkit_web_view_get_uri(self->view_),
                 static_cast<long long>(kNoAnswerLimit.count()));
    std::fflush(stderr);
    self->stalled_ = true;
    webkit_web_view_stop_loading(self->view_);
    return G_SOURCE_REMOVE;
  }

  static gboolean on_cancelled_check(gpointer data) {
    auto* self = static_cast<LoadRetry*>(data);
    self->cancelled_check_ = 0;
    // Another load took the cancelled one's place: that one is what counts.
    if (!webkit_web_view_is_loading(self->view_)) {
      self->show(LoadFailure::kSlow, self->pending_uri_.c_str(), self->pending_message_);
    }
    return G_SOURCE_REMOVE;
  }

  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    static_cast<LoadRetry*>(data)->network_is(available);
  }

  static void on_available_changed(GNetworkMonitor* monitor, GParamSpec*, gpointer data) {
    static_cast<LoadRetry*>(data)->network_is(g_network_monitor_get_network_available(monitor));
  }

  static void on_connectivity_changed(GNetworkMonitor* monitor, GParamSpec*, gpointer data) {
    static_cast<LoadRetry*>(data)->connectivity_is(g_network_monitor_get_connectivity(monitor));
  }

  // The response now shown, when it is not the server's: an https address answered without
  // TLS is the proxy's answer to the tunnel (its refusal, its sign-in, its portal), with its
  // status.
  std::optional<std::pair<LoadFailure, unsigned>> proxy_answer(const char* uri) {
    if (!uri || !g_str_has_prefix(uri, "https:")) return std::nullopt;
    GTlsCertificate* certificate = nullptr;
    GTlsCertificateFlags errors{};
    if (webkit_web_view_get_tls_info(view_, &certificate, &errors) && certificate) {
      return std::nullopt;
    }
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view_);
    WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
    const unsigned status = response ? webkit_uri_response_get_status_code(response) : 0;
    // No status is no answer at all: a page the program shows in place of the address (its
    // page while a dead web process is replaced, say) has none.
    if (status == 0) return std::nullopt;
    const LoadFailure cause = failure_of_proxy_answer(status);
    if (cause == LoadFailure::kPortal && response) {
      SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
      const char* location = headers ? soup_message_headers_get_one(headers, "Location") : nullptr;
      if (location &&
          (g_str_has_prefix(location, "http://") || g_str_has_prefix(location, "https://"))) {
        portal_address_ = location;
      }
    }
    return std::pair{cause, status};
  }

  std::optional<std::string> proxy_in_use() {
    return proxy_for(webkit_web_view_get_context(view_));
  }

  // Shows the program's page for `cause` in place of `uri`, and schedules the next try.
  void show(LoadFailure cause, const char* uri, const std::string& why, unsigned status = 0) {
    // Behind a portal every failure is the portal's, a certificate too: a portal that answers
    // for the panel's address shows its own.
    if (connectivity_ == G_NETWORK_CONNECTIVITY_PORTAL) {
      cause = LoadFailure::kPortal;
    }
    if (!showing_error_page_ || cause != cause_ || failed_uri_ != uri) {
      std::fprintf(stderr, "cannot reach %s (%s): trying again by itself\n", uri, why.c_str());
      std::fflush(stderr);
      if (!showing_error_page_) wait_ = kFirstRetryWait;
    }
    if (!showing_error_page_) elsewhere_ = !home_.empty() && home_ != uri;
    cause_ = cause;
    failed_uri_ = uri;
    if (cause == LoadFailure::kPortal && portal_address_.empty()) {
      // A portal intercepts plain http to any host; the panel's own host names no stranger.
      portal_address_ = "http://" + host_of(failed_uri_) + "/";
    }
    // Shown in place of the failed load, so its history entry keeps the failed address and a
    // reload asks for that again. No base address: the page's origin is opaque, never one
    // the access policy knows.
    const PageFields fields{{"status", std::to_string(status)},
                            {"host", untrusted_host_},
                            {"proxy", proxy_in_use().value_or("")}};
    loading_error_page_ = true;
    load_own_alternate_html(view_, render_error_page(template_, case_name(cause), fields).c_str(),
                            uri);
    schedule();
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

  // Signed in to the network's portal (or any other way to full connectivity): tried at once.
  // A portal that appears turns the page into the portal's.
  void connectivity_is(GNetworkConnectivity connectivity) {
    const GNetworkConnectivity was = std::exchange(connectivity_, connectivity);
    if (connectivity == was || !showing_error_page_) return;
    if (connectivity == G_NETWORK_CONNECTIVITY_FULL) {
      try_now();
    } else if (connectivity == G_NETWORK_CONNECTIVITY_PORTAL && cause_ != LoadFailure::kPortal) {
      show(LoadFailure::kPortal, failed_uri_.c_str(), "the network reports a portal");
    }
  }

  // Tries at once, and counts the waits from the start again: the cause may be gone.
  void network_up() {
    if (!showing_error_page_ || timer_ == 0) return;  // nothing waits, or a try is under way
    cancel(timer_);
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

  void trust_store_changed() {
    if (cause_ != LoadFailure::kUntrusted || !showing_error_page_) return;
    std::fprintf(stderr, "the system's trust store changed: trying %s again\n",
                 failed_uri_.c_str());
    std::fflush(stderr);
    try_now();
  }

  void open_portal() {
    if (portal_address_.empty()) return;
    std::fprintf(stderr, "opening the network's sign-in page %s\n", portal_address_.c_str());
    std::fflush(stderr);
    auto opened = spawn_detached({"xdg-open", portal_address_},
                                 {.discard_output = true, .own_process_group = true});
    if (!opened) {
      std::fprintf(stderr, "cannot open %s: %s\n", portal_address_.c_str(), opened.error().c_str());
      std::fflush(stderr);
    }
  }

  // The next try after the current wait, which then doubles up to the longest. A certificate
  // is asked for again each minute; a load that stalled took its time limit already, so the
  // next one follows at once.
  void schedule() {
    if (cause_ == LoadFailure::kUntrusted) {
      start_timer(kUntrustedRetryWait);
      return;
    }
    if (cause_ == LoadFailure::kSlow || cause_ == LoadFailure::kProxySilent) {
      start_timer(kFirstRetryWait);
      return;
    }
    start_timer(wait_);
    wait_ = std::min(wait_ * 2, std::chrono::duration_cast<Clock::duration>(kLongestRetryWait));
  }

  void start_timer(Clock::duration wait) {
    cancel(timer_);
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
    // The trust store may vouch for the certificate now: the engine, which read the store
    // once, is told so for this host alone.
    if (cause_ == LoadFailure::kUntrusted && untrusted_ &&
        trusted_now(untrusted_.get(), untrusted_host_)) {
      webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view_),
                                                        untrusted_.get(), untrusted_host_.c_str());
    }
    // The engine keeps a sign-in that was turned down for as long as its proxy setting holds:
    // told the setting again, it asks the proxy, and so the user, anew.
    if (cause_ == LoadFailure::kProxySignIn)
      renew_network_proxy(webkit_web_view_get_context(view_));
    ++tries_;
    last_try_ = Clock::now();
    // A reload of the error page asks for the address it stands in for, and on success the
    // panel takes over that same history entry: nothing of the error page is left behind.
    reload_own_bypassing_cache(view_);
  }

  static void cancel(guint& source) {
    if (source != 0) g_source_remove(source);
    source = 0;
  }

  WebKitWebView* view_;  // not owned: this object lives in signal closures of the view
  std::string template_;
  std::string home_;
  bool elsewhere_ = false;              // the error page stands in for an address other than home_
  GNetworkMonitor* monitor_ = nullptr;  // the process's default monitor, never freed
  gulong handlers_[3] = {0, 0, 0};
  guint timer_ = 0;
  guint no_answer_timer_ = 0;
  guint cancelled_check_ = 0;
  unsigned proxy_status_ = 0;  // of the proxy's answer just turned away
  Clock::duration wait_ = kFirstRetryWait;
  Clock::time_point last_try_{};
  int tries_ = 0;
  LoadFailure cause_ = LoadFailure::kUnreachable;
  std::string failed_uri_;
  std::string pending_uri_, pending_message_;
  std::string portal_address_;
  GRef<GTlsCertificate> untrusted_;
  std::string untrusted_host_;
  std::unique_ptr<TrustStoreWatch> trust_watch_;
  GNetworkConnectivity connectivity_ = G_NETWORK_CONNECTIVITY_FULL;
  bool loading_error_page_ = false;
  bool showing_error_page_ = false;
  bool stalled_ = false;
  bool sign_in_declined_ = false;
  bool declined_in_session_ = false;  // the network stack's session holds a turned-down sign-in
  bool stopped_ = false;
  bool network_down_ = false;
};

}  // namespace

void retry_unreachable_loads(WebKitWebView* view, std::string error_page, std::string home) {
  auto retry = std::make_shared<LoadRetry>(view, std::move(error_page), std::move(home));
  attach_owned<std::weak_ptr<LoadRetry>>(view, kRetryKey, retry);
  connect<gboolean(WebKitWebView*, WebKitLoadEvent, const char*, GError*)>(
      view, "load-failed",
      [retry](WebKitWebView*, WebKitLoadEvent event, const char* uri, GError* error) -> gboolean {
        return retry->failed(event, uri, error) ? TRUE : FALSE;
      });
  connect<gboolean(WebKitWebView*, const char*, GTlsCertificate*, GTlsCertificateFlags)>(
      view, "load-failed-with-tls-errors",
      [retry](WebKitWebView*, const char* uri, GTlsCertificate* certificate, GTlsCertificateFlags)
          -> gboolean { return retry->failed_with_tls_errors(uri, certificate) ? TRUE : FALSE; });
  connect<void(WebKitWebView*, WebKitLoadEvent)>(
      view, "load-changed",
      [retry](WebKitWebView*, WebKitLoadEvent event) { retry->load_changed(event); });
  connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      view, "decide-policy",
      [retry](WebKitWebView*, WebKitPolicyDecision* decision,
              WebKitPolicyDecisionType type) -> gboolean {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
          if (!retry->response(WEBKIT_RESPONSE_POLICY_DECISION(decision))) return FALSE;
        } else if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
          auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
          if (!retry->navigation(
                  webkit_navigation_policy_decision_get_navigation_action(navigation)))
            return FALSE;
        } else {
          return FALSE;
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
      });
  connect<void(WebKitWebView*, WebKitWebProcessTerminationReason)>(
      view, "web-process-terminated",
      [retry](WebKitWebView*, WebKitWebProcessTerminationReason) { retry->process_gone(); });
  // Destroyed with its window, before the view itself is finalized.
  connect<void(GtkWidget*)>(view, "destroy", [retry](GtkWidget*) { retry->stop(); });
}

namespace {

std::shared_ptr<LoadRetry> retry_of(WebKitWebView* view) {
  auto* kept = static_cast<std::weak_ptr<LoadRetry>*>(g_object_get_data(G_OBJECT(view), kRetryKey));
  return kept ? kept->lock() : nullptr;
}

}  // namespace

void sign_in_declined(WebKitWebView* view) {
  if (auto retry = retry_of(view)) retry->note_sign_in_declined();
}

bool retry_now(WebKitWebView* view) {
  auto retry = retry_of(view);
  if (!retry || !retry->showing_error_page()) return false;
  retry->try_now();
  return true;
}

}  // namespace platform
