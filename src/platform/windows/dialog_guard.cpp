#include "platform/windows/dialog_guard.h"

#include <glib/gi18n.h>
#include <gtk/gtk.h>

#include <map>
#include <optional>
#include <string>

#include "platform/gobject_ptr.h"
#include "platform/gobject_signal.h"
#include "platform/windows/guard_state.h"

OWNERSHIP_G_DELETER(WebKitScriptDialog, webkit_script_dialog_unref);

namespace platform {

namespace {

// A dialog raised this soon after the same frame's last one was answered follows it in a row.
constexpr gint64 kInARowUs = G_USEC_PER_SEC;
constexpr int kShownInARow = 3;
// How long a frame must raise no dialog before one is shown again.
constexpr gint64 kQuietUs = 10 * G_USEC_PER_SEC;
constexpr const char* kBurstsKey = "platform-dialog-bursts";
// Dialogs of documents the policy does not admit shown per top-frame document, all such frames
// counted together: a page can make a fresh frame for every dialog, or space them out.
constexpr int kForeignShownPerPage = 3;
constexpr const char* kForeignCountKey = "platform-dialog-foreign-count";

struct ForeignCount {
  int shown = 0;
};

ForeignCount& foreign_count_of(WebKitWebView* webview) {
  auto* count = static_cast<ForeignCount*>(g_object_get_data(G_OBJECT(webview), kForeignCountKey));
  if (!count) count = &attach_owned<ForeignCount>(webview, kForeignCountKey);
  return *count;
}

struct Burst {
  int in_a_row = 0;
  gint64 dismissing_until = 0;
};
using Bursts = std::map<std::uint64_t, Burst>;

Bursts& bursts_of(WebKitWebView* webview) {
  auto* bursts = static_cast<Bursts*>(g_object_get_data(G_OBJECT(webview), kBurstsKey));
  if (!bursts) {
    bursts = &attach_owned<Bursts>(webview, kBurstsKey);
  }
  return *bursts;
}

// True when the dialog of `frame` is to be dismissed unseen, as one in a run of them.
bool dismiss_in_run(WebKitWebView* webview, GuardState& state, std::uint64_t frame) {
  const gint64 now = g_get_monotonic_time();
  Burst& burst = bursts_of(webview)[frame];
  if (now < burst.dismissing_until) {
    burst.dismissing_until = now + kQuietUs;
    state.note_dialog_end(frame, now);
    return true;
  }
  const gint64 last_end = state.dialog_end(frame);
  burst.in_a_row = last_end != 0 && now - last_end <= kInARowUs ? burst.in_a_row + 1 : 1;
  if (burst.in_a_row <= kShownInARow) return false;
  burst.in_a_row = 0;
  burst.dismissing_until = now + kQuietUs;
  state.note_dialog_end(frame, now);
  return true;
}

// One of our own dialogs, answering the engine's when the user does (or when the window goes).
struct OpenDialog {
  OpenDialog(WebKitScriptDialog* script, std::uint64_t frame, WebKitWebView* webview)
      : script(webkit_script_dialog_ref(script)),
        frame(frame),
        webview(GRef<WebKitWebView>::ref(webview)),
        leaving(webkit_script_dialog_get_dialog_type(script) ==
                WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    if (GuardState* state = GuardState::of(webview); state && leaving) {
      ++state->leave_questions_open;
    }
  }
  // The engine gets its answer here, whichever way our dialog went.
  ~OpenDialog() {
    if (GuardState* state = GuardState::of(webview.get())) {
      state->note_dialog_end(frame, g_get_monotonic_time());
      if (leaving) {
        --state->leave_questions_open;
        ++state->leave_questions_answered;
      }
    }
    webkit_script_dialog_close(script.get());
  }
  OpenDialog(const OpenDialog&) = delete;
  OpenDialog& operator=(const OpenDialog&) = delete;

  GUniquePtr<WebKitScriptDialog> script;  // one reference, given back when this goes
  GtkEntry* entry = nullptr;
  std::uint64_t frame;
  GRef<WebKitWebView> webview;
  bool leaving;
};

void answer(OpenDialog& open, int response) {
  const bool accepted = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(open.script.get())) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(open.script.get(), accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Not set, the prompt answers null, as when the user cancels.
      if (accepted && open.entry) {
        webkit_script_dialog_prompt_set_text(open.script.get(), gtk_entry_get_text(open.entry));
      }
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
}

// The name a dialog of ours goes by: the document's origin; for an opaque one (a sandboxed or
// data: frame) or none reported, words that name no page at all.
std::string name_of(const std::optional<DialogSource>& source) {
  if (!source) return _("A page whose origin is not known");
  if (source->origin == "null") return _("A page without an origin");
  return source->origin;
}

std::string heading_for(const std::optional<DialogSource>& source, WebKitScriptDialogType type) {
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return _("Leave this page?");
  const GUniquePtr<char> heading(g_strdup_printf(_("%s says:"), name_of(source).c_str()));
  return heading.get();
}

// Our dialog for `script`, titled with the origin of the document that raised it, or with no
// origin at all when that is unknown; never with the top page's address. The panel's own
// dialogs (`panel`) are the program's: titled with its name, the page's words alone inside.
void show_own_dialog(WebKitWebView* webview, WebKitScriptDialog* script,
                     const std::optional<DialogSource>& source, bool panel) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
  const bool leaving = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  const std::string title = leaving ? _("Leave page")
                            : panel ? g_get_application_name()
                                    : name_of(source);

  GtkWidget* dialog = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(webview));
  if (GTK_IS_WINDOW(toplevel)) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(toplevel));
  }
  // Not modal: a modal dialog would keep the window manager's close from reaching the window.
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);

  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(area), 12);
  gtk_box_set_spacing(GTK_BOX(area), 8);
  if (!panel || leaving) {
    GtkWidget* heading = gtk_label_new(heading_for(source, type).c_str());
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    gtk_container_add(GTK_CONTAINER(area), heading);
  }
  if (!leaving) {
    // Plain text, never markup: the page wrote it.
    const char* text = webkit_script_dialog_get_message(script);
    GtkWidget* message = gtk_label_new(text ? text : "");
    gtk_label_set_xalign(GTK_LABEL(message), 0);
    gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(message), 60);
    // However long the text, the heading that names its origin stays in view above it.
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), 320);
    gtk_container_add(GTK_CONTAINER(scrolled), message);
    gtk_container_add(GTK_CONTAINER(area), scrolled);
  }

  // Destroyed by an answer, or with the window: either way the engine gets its answer.
  OpenDialog* open = &attach_owned<OpenDialog>(dialog, "platform-open-dialog", script,
                                               source ? source->frame : std::uint64_t{0}, webview);
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    GtkWidget* entry = gtk_entry_new();
    const char* default_text = webkit_script_dialog_prompt_get_default_text(script);
    gtk_entry_set_text(GTK_ENTRY(entry), default_text ? default_text : "");
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_container_add(GTK_CONTAINER(area), entry);
    open->entry = GTK_ENTRY(entry);
  }
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), leaving ? _("_Stay") : _("_Cancel"),
                          GTK_RESPONSE_CANCEL);
  }
  gtk_dialog_add_button(GTK_DIALOG(dialog), leaving ? _("_Leave") : _("_OK"), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  connect<void(GtkDialog*, int)>(dialog, "response", [open](GtkDialog* self, int response) {
    answer(*open, response);
    gtk_widget_destroy(GTK_WIDGET(self));
  });
  gtk_widget_show_all(dialog);
  // What the user types goes into the answer, whatever else could take the focus.
  if (open->entry) gtk_widget_grab_focus(GTK_WIDGET(open->entry));
}

gboolean on_script_dialog(WebKitWebView* webview, WebKitScriptDialog* script) {
  GuardState* state = GuardState::of(webview);
  if (!state) return TRUE;  // no guard, no dialog
  // The page side reports the document just before the engine's dialog call, in the same
  // message stream; a dialog it did not report (beforeunload is never reported) has none.
  std::optional<DialogSource> source = std::exchange(state->dialog_source, std::nullopt);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
  const bool admitted = source && state->admits(source->origin);
  if (!admitted && type != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    // Unseen past the page's share: an alert is dismissed, a confirm or prompt declined.
    ForeignCount& count = foreign_count_of(webview);
    if (count.shown >= kForeignShownPerPage) return TRUE;
    ++count.shown;
    show_own_dialog(webview, script, source, false);
    return TRUE;
  }
  if (dismiss_in_run(webview, *state, source ? source->frame : 0)) {
    // Unseen: an alert is dismissed, a confirm or prompt declined, and a page is left.
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
      webkit_script_dialog_confirm_set_confirmed(script, TRUE);
    }
    return TRUE;
  }
  // The panel's own alerts, confirms and prompts are drawn here too: the engine's would be
  // titled with the panel's address, in English.
  show_own_dialog(webview, script, source,
                  admitted && type != WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM);
  return TRUE;
}

gboolean on_print(WebKitWebView* webview, WebKitPrintOperation*) {
  GuardState* state = GuardState::of(webview);
  if (!state) return TRUE;
  // The print() call this request answers; a request with none behind it (no document of the
  // page side's asked) is refused.
  std::optional<DialogSource> source = state->take_print_call();
  if (dismiss_in_run(webview, *state, source ? source->frame : 0)) return TRUE;
  // The print dialog names no page: only the panel's own documents may raise it.
  if (!source || !state->admits(source->origin)) return TRUE;
  return FALSE;
}

}  // namespace

void guard_dialogs(WebKitWebView* webview) {
  // A new top-frame document starts with a share of its own.
  connect<void(WebKitWebView*, WebKitLoadEvent)>(webview, "load-changed",
                                                 [](WebKitWebView* view, WebKitLoadEvent event) {
                                                   if (event == WEBKIT_LOAD_COMMITTED)
                                                     foreign_count_of(view).shown = 0;
                                                 });
  connect<gboolean(WebKitWebView*, WebKitScriptDialog*)>(webview, "script-dialog",
                                                         &on_script_dialog);
  connect<gboolean(WebKitWebView*, WebKitPrintOperation*)>(webview, "print", &on_print);
}

}  // namespace platform
