#include "platform/windows/proxy_sign_in.h"

#include <glib/gi18n.h>

#include <memory>
#include <string>

#include "platform/gobject_ptr.h"
#include "platform/gobject_signal.h"
#include "platform/windows/load_retry.h"

OWNERSHIP_G_DELETER(WebKitCredential, webkit_credential_free);

namespace platform {

namespace {

struct Prompt {
  GRef<WebKitWebView> view;
  GRef<WebKitAuthenticationRequest> request;
  GtkWidget* dialog = nullptr;  // owned by GTK's list of toplevels until destroyed
  GtkWidget* user = nullptr;
  GtkWidget* password = nullptr;
  GtkWidget* remember = nullptr;  // null where nothing could keep it
  gulong cancelled_handler = 0;
  bool answered = false;
};

void answer(Prompt& prompt, bool sign_in) {
  if (prompt.answered) return;
  prompt.answered = true;
  g_signal_handler_disconnect(prompt.request.get(), prompt.cancelled_handler);
  if (!sign_in) {
    // The engine then ends the load, and the error page says that the proxy asks for a
    // sign-in. The network stack asks no more for this proxy in its session: the page's
    // "Sign in" starts a new one (load_retry.cpp).
    sign_in_declined(prompt.view.get());
    webkit_authentication_request_cancel(prompt.request.get());
    return;
  }
  const bool keep =
      prompt.remember && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(prompt.remember));
  GUniquePtr<WebKitCredential> credential(webkit_credential_new(
      gtk_entry_get_text(GTK_ENTRY(prompt.user)), gtk_entry_get_text(GTK_ENTRY(prompt.password)),
      keep ? WEBKIT_CREDENTIAL_PERSISTENCE_PERMANENT : WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION));
  webkit_authentication_request_authenticate(prompt.request.get(), credential.get());
}

GtkWidget* label(const std::string& text, bool wrap) {
  GtkWidget* widget = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(widget), 0);
  gtk_label_set_line_wrap(GTK_LABEL(widget), wrap);
  gtk_label_set_max_width_chars(GTK_LABEL(widget), 50);
  return widget;
}

}  // namespace

bool secret_service_running() {
  auto bus = GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return false;
  GUniquePtr<GVariant> reply(g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
      G_DBUS_CALL_FLAGS_NONE, 500, nullptr, nullptr));
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply.get(), "(b)", &owned);
  // A secret service that is only activatable would start on the first save; one that is not
  // there at all cannot keep anything.
  return owned;
}

void ask_for_proxy_sign_in(WebKitWebView* view, WebKitAuthenticationRequest* request) {
  auto owned = std::make_unique<Prompt>();
  Prompt& prompt = *owned;
  prompt.view = GRef<WebKitWebView>::ref(view);
  prompt.request = GRef<WebKitAuthenticationRequest>::ref(request);

  const std::string proxy = std::string(webkit_authentication_request_get_host(request)) + ":" +
                            std::to_string(webkit_authentication_request_get_port(request));
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GUniquePtr<char> title(g_strdup_printf(_("Sign in to the network's proxy %s"), proxy.c_str()));
  prompt.dialog = gtk_dialog_new_with_buttons(
      title.get(), GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), _("_Cancel"),
      GTK_RESPONSE_CANCEL, _("_Sign in"), GTK_RESPONSE_OK, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(prompt.dialog), GTK_RESPONSE_OK);
  gtk_window_set_resizable(GTK_WINDOW(prompt.dialog), FALSE);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  GUniquePtr<char> who(g_strdup_printf(
      _("This computer reaches the internet through the network's proxy %s. The proxy asks "
        "for a user name and password (the school's network account, not the whiteboard's)."),
      proxy.c_str()));
  gtk_box_pack_start(GTK_BOX(box), label(who.get(), true), FALSE, FALSE, 0);
  if (const char* realm = webkit_authentication_request_get_realm(request); realm && *realm) {
    // The realm is the proxy's own text: shown as such, never as the program's words.
    GUniquePtr<char> says(g_strdup_printf(_("The proxy calls itself: %s"), realm));
    gtk_box_pack_start(GTK_BOX(box), label(says.get(), true), FALSE, FALSE, 0);
  }
  if (webkit_authentication_request_is_retry(request)) {
    gtk_box_pack_start(GTK_BOX(box),
                       label(_("The proxy did not accept that user name or password."), true),
                       FALSE, FALSE, 0);
  }

  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  prompt.user = gtk_entry_new();
  prompt.password = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(prompt.password), FALSE);
  gtk_entry_set_input_purpose(GTK_ENTRY(prompt.password), GTK_INPUT_PURPOSE_PASSWORD);
  gtk_entry_set_activates_default(GTK_ENTRY(prompt.user), TRUE);
  gtk_entry_set_activates_default(GTK_ENTRY(prompt.password), TRUE);
  GtkWidget* user_label = gtk_label_new_with_mnemonic(_("_User name"));
  GtkWidget* password_label = gtk_label_new_with_mnemonic(_("_Password"));
  gtk_label_set_mnemonic_widget(GTK_LABEL(user_label), prompt.user);
  gtk_label_set_mnemonic_widget(GTK_LABEL(password_label), prompt.password);
  gtk_label_set_xalign(GTK_LABEL(user_label), 1);
  gtk_label_set_xalign(GTK_LABEL(password_label), 1);
  gtk_grid_attach(GTK_GRID(grid), user_label, 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), prompt.user, 1, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), password_label, 0, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), prompt.password, 1, 1, 1, 1);
  gtk_box_pack_start(GTK_BOX(box), grid, FALSE, FALSE, 0);

  // Offered only where it can be kept: without a running secret service the engine would
  // forget it at once, and the box would promise what nobody does.
  if (webkit_authentication_request_can_save_credentials(request) && secret_service_running()) {
    prompt.remember = gtk_check_button_new_with_mnemonic(_("_Remember the password"));
    gtk_box_pack_start(GTK_BOX(box), prompt.remember, FALSE, FALSE, 0);
  }
  if (GUniquePtr<WebKitCredential> known(
          webkit_authentication_request_get_proposed_credential(request));
      known && webkit_credential_get_username(known.get())) {
    gtk_entry_set_text(GTK_ENTRY(prompt.user), webkit_credential_get_username(known.get()));
  }
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(prompt.dialog))), box);

  // The load went away (stopped, or the window closed): the prompt goes with it.
  prompt.cancelled_handler = connect<void(WebKitAuthenticationRequest*)>(
      request, "cancelled", [&prompt](WebKitAuthenticationRequest* cancelled) {
        prompt.answered = true;
        g_signal_handler_disconnect(cancelled, prompt.cancelled_handler);
        gtk_widget_destroy(prompt.dialog);
      });
  connect<void(GtkDialog*, int)>(prompt.dialog, "response", [&prompt](GtkDialog*, int response) {
    answer(prompt, response == GTK_RESPONSE_OK);
    gtk_widget_destroy(prompt.dialog);
  });
  // Closed by any other way (the window manager, the window going): a Cancel.
  attach_owned<std::unique_ptr<Prompt>>(prompt.dialog, "platform-proxy-prompt", std::move(owned));
  connect<void(GtkWidget*)>(prompt.dialog, "destroy",
                            [&prompt](GtkWidget*) { answer(prompt, false); });
  gtk_widget_show_all(prompt.dialog);
  gtk_widget_grab_focus(prompt.user);
}

}  // namespace platform
