#include "platform/windows/top_navigation_guard.h"

#include <cstdio>
#include <memory>
#include <string>

#include "platform/gobject_signal.h"
#include "platform/windows/guard_state.h"
#include "policy/document.h"
#include "protocol/channel.h"

namespace platform {

namespace {

// The top-frame load under way: whether it is yet to be judged, and whether it was turned down.
struct Refusal {
  bool pending = false;
  bool active = false;
};

// Both judges hear of it: the page side, which turns an unannounced load down before its
// request is sent, and the view's guard state, which judges the load again when it starts (the
// load may go to a web process of its own, whose page side has no document to guard yet).
void announce(WebKitWebView* webview, const char* uri) {
  GuardState* state = GuardState::of(webview);
  if (!state || !uri) return;
  state->note_own_load(uri);
  webkit_web_view_send_message_to_page(
      webview, webkit_user_message_new(protocol::kOwnTopLoad.name, g_variant_new("(s)", uri)),
      nullptr, nullptr, nullptr);
}

// Judges the load that started, now that its address `uri` is known.
void judge(GuardState& state, Refusal& refusal, const char* uri) {
  if (!refusal.pending) return;
  refusal.pending = false;
  std::string_view address = uri ? uri : "";
  // Turned down by the page side already, which sent it to a stand-in address.
  const bool refused_in_page = address.starts_with(protocol::kRefusedTopLoadPrefix);
  if (refused_in_page) address.remove_prefix(protocol::kRefusedTopLoadPrefix.size());
  const bool announced = !refused_in_page && uri && state.take_started_load(uri);
  refusal.active = refused_in_page || (state.top_admitted() && !announced);
  if (refusal.active) {
    std::fprintf(stderr, "turned down a load of the top frame that its page did not start: %s\n",
                 uri ? std::string(address).c_str() : "(no address)");
    std::fflush(stderr);
  }
}

}  // namespace

void guard_unannounced_top_loads(WebKitWebView* webview) {
  auto refusal = std::make_shared<Refusal>();
  // The engine says which frame a load is of only when the load has started (it names no frame
  // in the navigation's policy question), and the page side's announcement comes ahead of
  // that, on the same connection. The view's address follows such a load only once it commits:
  // the load is judged by the request of its main resource, the first one of it the view is
  // told of, or at the latest when its response comes or it fails. A refused load
  // runs until its response, which is turned down, or until it fails: stopping it at once
  // would stop the top document's own loads too.
  connect<void(WebKitWebView*, WebKitLoadEvent)>(
      webview, "load-changed", [refusal](WebKitWebView* view, WebKitLoadEvent event) {
        GuardState* state = GuardState::of(view);
        if (!state) return;
        if (event == WEBKIT_LOAD_STARTED) {
          *refusal = Refusal{true, false};
        } else if (event == WEBKIT_LOAD_COMMITTED) {
          const char* uri = webkit_web_view_get_uri(view);
          judge(*state, *refusal, uri);
          *refusal = Refusal{};
          state->note_top_commit(policy::origin_of(uri ? uri : ""));
        }
      });
  connect<void(WebKitWebView*, WebKitWebResource*, WebKitURIRequest*)>(
      webview, "resource-load-started",
      [refusal](WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request) {
        GuardState* state = GuardState::of(view);
        if (state && refusal->pending && resource == webkit_web_view_get_main_resource(view)) {
          judge(*state, *refusal, webkit_uri_request_get_uri(request));
        }
      });
  connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      webview, "decide-policy",
      [refusal](WebKitWebView* view, WebKitPolicyDecision* decision,
                WebKitPolicyDecisionType type) -> gboolean {
        if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        if (!webkit_response_policy_decision_is_main_frame_main_resource(
                WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
          return FALSE;
        }
        if (GuardState* state = GuardState::of(view)) {
          WebKitURIRequest* request = webkit_response_policy_decision_get_request(
              WEBKIT_RESPONSE_POLICY_DECISION(decision));
          judge(*state, *refusal, request ? webkit_uri_request_get_uri(request) : nullptr);
        }
        if (!refusal->active) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
      });
  // A refused load that fails (its server cannot be reached, or it was turned down above)
  // leaves the top document as it is: no page stands in for it, and nothing tries it again.
  connect<gboolean(WebKitWebView*, WebKitLoadEvent, const char*, GError*)>(
      webview, "load-failed",
      [refusal](WebKitWebView* view, WebKitLoadEvent, const char* uri, GError*) -> gboolean {
        if (GuardState* state = GuardState::of(view)) judge(*state, *refusal, uri);
        if (!refusal->active) return FALSE;
        refusal->active = false;
        return TRUE;
      });
}

void load_own_uri(WebKitWebView* webview, const std::string& uri) {
  announce(webview, uri.c_str());
  webkit_web_view_load_uri(webview, uri.c_str());
}

void reload_own(WebKitWebView* webview) {
  announce(webview, webkit_web_view_get_uri(webview));
  webkit_web_view_reload(webview);
}

void reload_own_bypassing_cache(WebKitWebView* webview) {
  announce(webview, webkit_web_view_get_uri(webview));
  webkit_web_view_reload_bypass_cache(webview);
}

void load_own_alternate_html(WebKitWebView* webview, const char* html, const char* uri) {
  // The engine's request for such a page is about:blank; it commits under `uri`.
  announce(webview, "about:blank");
  announce(webview, uri);
  webkit_web_view_load_alternate_html(webview, html, uri, nullptr);
}

}  // namespace platform
