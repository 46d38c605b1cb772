#include "platform/windows/guard_state.h"

#include "platform/core/assets.h"

#include <string_view>
#include <utility>

#include "platform/gobject_ptr.h"
#include "platform/gobject_signal.h"
#include "policy/document.h"
#include "protocol/channel.h"
#include "url/url.h"

namespace platform {

namespace {

constexpr const char* kStateKey = "platform-guard-state";
constexpr std::size_t kInputsKept = 64;

// The page side's reports; the extension's sender (src/page/) uses the same names and types.
// A document may start navigations that never load (a later one replaces them); enough are
// kept for a page's burst, and the oldest go first.
constexpr std::size_t kAnnouncedLoadsKept = 16;

// The form both the page side and the view give an address in, so that the two compare.
std::string normal_address(std::string uri) {
  auto parsed = url::parse(uri);
  return parsed ? parsed->href() : uri;
}

void note_gestured_navigation(WebKitWebView* webview, WebKitPolicyDecision* decision,
                              WebKitPolicyDecisionType type) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return;
  }
  GuardState* state = GuardState::of(webview);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (!state || !action || !webkit_navigation_action_is_user_gesture(action)) return;
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri) state->note_navigation(uri, g_get_monotonic_time());
}

gboolean on_page_message(WebKitWebView* webview, WebKitUserMessage* message) {
  const std::string_view name = webkit_user_message_get_name(message);
  if (!name.starts_with(protocol::kGuardPrefix)) return FALSE;
  GuardState* state = GuardState::of(webview);
  GVariant* params = webkit_user_message_get_parameters(message);
  if (!state || !params) return TRUE;
  if ((name == protocol::kGuardInput.name || name == protocol::kGuardClick.name) &&
      g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kGuardInput.parameters))) {
    const char* origin = nullptr;
    const char* top_origin = nullptr;
    gboolean top_frame = FALSE;
    g_variant_get(params, "(&sb&s)", &origin, &top_frame, &top_origin);
    // The local grant is the top frame's alone.
    const bool admitted =
        state->admits(origin) && (top_frame || std::string_view(origin) != kAppOrigin);
    state->event_document = GuardState::EventDocument{admitted, origin};
    if (name == protocol::kGuardInput.name) {
      state->note_input_document(origin, top_frame, top_origin, g_get_monotonic_time());
    }
  } else if (name == protocol::kGuardDialog.name &&
             g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kGuardDialog.parameters))) {
    guint64 frame = 0;
    const char* origin = nullptr;
    g_variant_get(params, "(t&s)", &frame, &origin);
    state->dialog_source = DialogSource{frame, origin};

  } else if (name == protocol::kGuardPrint.name &&
             g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kGuardPrint.parameters))) {
    guint64 frame = 0;
    const char* origin = nullptr;
    g_variant_get(params, "(t&s)", &frame, &origin);
    state->note_print_call(DialogSource{frame, origin});
  } else if (name == protocol::kGuardTopNavigation.name &&
             g_variant_is_of_type(params,
                                  G_VARIANT_TYPE(protocol::kGuardTopNavigation.parameters))) {
    const char* origin = nullptr;
    const char* uri = nullptr;
    g_variant_get(params, "(&s&s)", &origin, &uri);
    state->note_top_navigation(origin, uri);
  } else if (name == protocol::kGuardDialogEnd.name &&
             g_variant_is_of_type(params, G_VARIANT_TYPE(protocol::kGuardDialogEnd.parameters))) {
    // The call that reported it has returned: whatever dialog comes next was not raised by it.
    guint64 frame = 0;
    g_variant_get(params, "(t)", &frame);
    state->dialog_source.reset();

    state->note_dialog_end(frame, g_get_monotonic_time());
  }
  return TRUE;
}

}  // namespace

GuardState* GuardState::of(WebKitWebView* webview) {
  return webview ? static_cast<GuardState*>(g_object_get_data(G_OBJECT(webview), kStateKey))
                 : nullptr;
}

bool GuardState::admits(std::string_view origin) const {
  return policy::admits_document(policy_, window_label_, origin);
}

void GuardState::note_real_input(gint64 now) {
  forget_old(now);
  inputs_.push_back(Input{next_serial_++, now});
  if (inputs_.size() > kInputsKept) inputs_.pop_front();
}

void GuardState::note_input_document(std::string_view origin, bool top_frame,
                                     std::string_view top_origin, gint64 now) {
  // Reports come in the order of the inputs and after GTK delivered each one, so a report
  // belongs to the latest real input. A report with no recent real input behind it changes
  // nothing: it grants nothing either.
  if (inputs_.empty() || now - inputs_.back().time > kInputLifetimeUs) return;
  Input& input = inputs_.back();
  input.reported = true;
  // The local grant is the top frame's alone: an app-local document in a frame (which its
  // pages refuse, see app_scheme.cpp) would speak for whatever page framed it.
  const bool admitted = admits(origin) && (top_frame || origin != kAppOrigin);
  // One press raises several events, possibly in several documents: the input counts as the
  // panel's only when every one of them landed in an admitted document.
  input.admitted = input.admitted && admitted;
  if (!top_frame && !admitted && origin != top_origin) input.foreign_inner_frame = true;
}

const Input* GuardState::recent_input(gint64 now) const {
  if (inputs_.empty() || now - inputs_.back().time > kInputLifetimeUs) return nullptr;
  return &inputs_.back();
}

Input* GuardState::input(std::uint64_t serial) {
  for (Input& input : inputs_) {
    if (input.serial == serial) return &input;
  }
  return nullptr;
}

void GuardState::note_navigation(std::string uri, gint64 now) {
  forget_old(now);
  const Input* latest = recent_input(now);
  if (!latest) return;
  navigations_.push_back({std::move(uri), now, latest->serial});
}

std::optional<GesturedNavigation> GuardState::navigation_to(const std::string& uri, gint64 now,
                                                            bool take) {
  forget_old(now);
  for (auto it = navigations_.begin(); it != navigations_.end(); ++it) {
    if (it->uri != uri) continue;
    GesturedNavigation found = *it;
    if (take) navigations_.erase(it);
    return found;
  }
  return std::nullopt;
}

void GuardState::note_print_call(DialogSource source) { print_call_ = std::move(source); }

std::optional<DialogSource> GuardState::take_print_call() {
  return std::exchange(print_call_, std::nullopt);
}

void GuardState::note_top_navigation(std::string_view origin, std::string uri) {
  // Only the top document reports (an inner frame's page side does not), and the app-local
  // origin is the top frame's own.
  if (!admits(origin)) return;
  announced_loads_.push_back({normal_address(std::move(uri)), false});
  if (announced_loads_.size() > kAnnouncedLoadsKept) announced_loads_.pop_front();
}

void GuardState::note_own_load(std::string uri) {
  announced_loads_.push_back({normal_address(std::move(uri)), true});
  if (announced_loads_.size() > kAnnouncedLoadsKept) announced_loads_.pop_front();
}

bool GuardState::take_started_load(const std::string& uri) {
  const std::string wanted = normal_address(uri);
  for (auto it = announced_loads_.begin(); it != announced_loads_.end(); ++it) {
    if (it->uri != wanted) continue;
    announced_loads_.erase(it);
    return true;
  }
  return false;
}

void GuardState::note_top_commit(std::string_view origin) {
  std::erase_if(announced_loads_, [](const AnnouncedLoad& load) { return !load.own; });
  top_admitted_ = admits(origin);
}

void GuardState::note_dialog_end(std::uint64_t frame, gint64 now) {
  // Only recent ends matter to a run of dialogs; frames come and go with their documents.
  std::erase_if(dialog_ends_,
                [now](const auto& end) { return now - end.second > kInputLifetimeUs; });
  dialog_ends_[frame] = now;
}

gint64 GuardState::dialog_end(std::uint64_t frame) const {
  auto found = dialog_ends_.find(frame);
  return found == dialog_ends_.end() ? 0 : found->second;
}

void GuardState::forget_old(gint64 now) {
  // How long a gestured navigation may take to turn into a download (the server answers first).
  constexpr gint64 kNavigationLifetimeUs = 60 * G_USEC_PER_SEC;
  while (!navigations_.empty() && now - navigations_.front().time > kNavigationLifetimeUs) {
    navigations_.pop_front();
  }
}

void install_guard_state(WebKitWebView* webview, const policy::AccessPolicy& policy,
                         std::string window_label) {
  GuardState* state =
      &attach_owned<GuardState>(webview, kStateKey, policy, std::move(window_label));
  // Ahead of the view's own handlers, which pass the event on to the page.
  auto note_input = [state](GtkWidget*, GdkEvent*) -> gboolean {
    state->note_real_input(g_get_monotonic_time());
    return FALSE;
  };
  connect<gboolean(GtkWidget*, GdkEvent*)>(webview, "button-press-event", note_input);
  connect<gboolean(GtkWidget*, GdkEvent*)>(webview, "key-press-event", note_input);
  // A finger going down is the touchscreen's press.
  connect<gboolean(GtkWidget*, GdkEvent*)>(webview, "touch-event",
                                           [note_input](GtkWidget* widget, GdkEvent* event) {
                                             if (gdk_event_get_event_type(event) != GDK_TOUCH_BEGIN)
                                               return FALSE;
                                             return note_input(widget, event);
                                           });
  connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
      webview, "decide-policy",
      [](WebKitWebView* view, WebKitPolicyDecision* decision,
         WebKitPolicyDecisionType type) -> gboolean {
        note_gestured_navigation(view, decision, type);
        return FALSE;  // the engine, or a later handler, decides
      });
  connect<gboolean(WebKitWebView*, WebKitUserMessage*)>(
      webview, "user-message-received", [](WebKitWebView* view, WebKitUserMessage* message) {
        return on_page_message(view, message);
      });
}

}  // namespace platform
