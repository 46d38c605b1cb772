#include "platform/windows/foreign_origin_strip.h"

#include <glib/gi18n.h>

#include <memory>
#include <string>

#include "platform/gobject_ptr.h"
#include "platform/gobject_signal.h"
#include "platform/testing/test_hooks.h"
#include "platform/windows/guard_state.h"
#include "platform/windows/panel_return.h"
#include "platform/windows/top_navigation_guard.h"
#include "platform/windows/window_bar.h"
#include "policy/document.h"
#include "protocol/channel.h"

namespace platform {

namespace {

constexpr int kBackToPanel = 1;
// A top-frame load of an address other than the start address that failed, and whether the
// page shown in its place (under that same address) is what the view shows now.
struct Unreachable {
  std::string uri;
  bool awaiting_page = false;
  bool shown = false;
};

struct Strip {
  GtkWidget* bar;
  GtkLabel* label;
  std::shared_ptr<struct Unreachable> unreachable = std::make_shared<struct Unreachable>();
};

// What the strip names for the page at `uri`: its origin, or for a page with none (data:,
// about:blank) its scheme.
std::string shown_origin(std::string_view uri) {
  std::string origin = policy::origin_of(uri);
  if (origin != "null") return origin;
  const std::size_t colon = uri.find(':');
  return colon == std::string_view::npos ? std::string(uri) : std::string(uri.substr(0, colon + 1));
}

void update(WebKitWebView* webview, const Strip& strip) {
  GuardState* state = GuardState::of(webview);
  const char* uri = webkit_web_view_get_uri(webview);
  // A load the page side turned down shows its stand-in address until it fails; the page shown
  // stays, and so does what the strip says of it.
  if (uri && std::string_view(uri).starts_with(protocol::kRefusedTopLoadPrefix)) return;
  // A page of the panel's own site that cannot be reached would leave the user with no way
  // back: the strip offers it.
  if (uri && strip.unreachable->shown && strip.unreachable->uri == uri) {
    GUniquePtr<char> text(g_strdup_printf(_("Cannot reach %s"), shown_origin(uri).c_str()));
    gtk_label_set_text(strip.label, text.get());
    gtk_widget_show(strip.bar);
    return;
  }
  // Before the first load there is no page, and nothing to say about it.
  if (!state || !uri || !*uri || state->admits(policy::origin_of(uri))) {
    gtk_widget_hide(strip.bar);
    return;
  }
  const GUniquePtr<char> text(
      g_strdup_printf(_("Outside the panel: %s"), shown_origin(uri).c_str()));
  gtk_label_set_text(strip.label, text.get());
  gtk_widget_show(strip.bar);
}

}  // namespace

GtkWidget* with_foreign_origin_strip(WebKitWebView* webview, std::string home) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* bar = new_info_bar(GTK_MESSAGE_WARNING);
  GtkWidget* label = gtk_label_new("");
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  // With a mnemonic: Alt and its letter reach it from anywhere in the window.
  GtkWidget* button =
      gtk_info_bar_add_button(GTK_INFO_BAR(bar), _("_Back to the panel"), kBackToPanel);
  gtk_widget_show(label);
  // Shown only by update(), never by the window's show_all.
  gtk_widget_set_no_show_all(bar, TRUE);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(webview), TRUE, TRUE, 0);

  const Strip strip{bar, GTK_LABEL(label)};
  // The address changes as a load starts, commits or fails and falls back: the strip follows
  // it, so it shows what the top frame is about to show and what it shows.
  connect<void(WebKitWebView*, GParamSpec*)>(
      webview, "notify::uri", [strip](WebKitWebView* view, GParamSpec*) { update(view, strip); });
  // Ahead of the view's retry of unreachable loads, which answers the failure itself.
  connect<gboolean(WebKitWebView*, WebKitLoadEvent, const char*, GError*)>(
      webview, "load-failed",
      [strip, home](WebKitWebView*, WebKitLoadEvent event, const char* uri, GError*) -> gboolean {
        Unreachable& failed = *strip.unreachable;
        if (event == WEBKIT_LOAD_STARTED && uri && home != uri &&
            !(failed.shown && failed.uri == uri)) {
          failed = Unreachable{uri, true, false};
        }
        return FALSE;
      });
  connect<void(WebKitWebView*, WebKitLoadEvent)>(
      webview, "load-changed", [strip](WebKitWebView* view, WebKitLoadEvent event) {
        if (event != WEBKIT_LOAD_COMMITTED) return;
        // The first commit after the failure, under its address, is the page shown in its
        // place; any other commit (a try that reached the server included) ends it.
        const char* uri = webkit_web_view_get_uri(view);
        Unreachable& failed = *strip.unreachable;
        // A page shown in place of the address has no response of its own.
        WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
        WebKitURIResponse* response =
            resource ? webkit_web_resource_get_response(resource) : nullptr;
        const bool answered = response && webkit_uri_response_get_status_code(response) != 0;
        if ((failed.awaiting_page || failed.shown) && !answered && uri && failed.uri == uri) {
          // The page in its place, or that page again after another try that failed.
          failed.awaiting_page = false;
          failed.shown = true;
        } else {
          failed = Unreachable{};
        }
        update(view, strip);
      });
  connect<void(GtkInfoBar*, int)>(bar, "response",
                                  [webview, home = std::move(home)](GtkInfoBar*, int) {
                                    load_own_uri(webview, home);
                                    gtk_widget_grab_focus(GTK_WIDGET(webview));
                                  });
  return_to_panel_on_back_keys(webview, GTK_INFO_BAR(bar), kBackToPanel);
  test_hooks::report_origin_strip(bar, label, button);
  return box;
}

void guard_top_navigations(WebKitWebView* webview) {
  connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      webview, "decide-policy",
      [](WebKitWebView* view, WebKitPolicyDecision* decision,
         WebKitPolicyDecisionType type) -> gboolean {
        // The engine names the frame only once the answer has come: a navigation action does
        // not say which frame it will load in, nor which one started it. What tells the
        // starter is the input the navigation followed, which the page side placed.
        if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
        GuardState* state = GuardState::of(view);
        WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
        const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
        if (!state || !uri) return FALSE;
        auto navigation = state->navigation_to(uri, g_get_monotonic_time(), /*take=*/false);
        const Input* input = navigation ? state->input(navigation->input) : nullptr;
        if (!input || !input->foreign_inner_frame) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
      });
}

}  // namespace platform
