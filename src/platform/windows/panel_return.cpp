#include "platform/windows/panel_return.h"

#include "platform/gobject_signal.h"

namespace platform {

namespace {

bool is_back_key(const GdkEventKey* event) {
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  switch (event->keyval) {
    case GDK_KEY_Back:
      return true;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return modifiers == GDK_MOD1_MASK;
    default:
      return false;
  }
}

}  // namespace

void return_to_panel_on_back_keys(WebKitWebView* webview, GtkInfoBar* strip, int response) {
  // Connected before the view's own handler, which sends every key to the page first, and on
  // the strip, which the keys reach while its button has the focus.
  auto on_key = [strip, response](GtkWidget*, GdkEventKey* event) -> gboolean {
    if (!gtk_widget_get_visible(GTK_WIDGET(strip)) || !is_back_key(event)) return FALSE;
    gtk_info_bar_response(strip, response);
    return TRUE;
  };
  connect<gboolean(GtkWidget*, GdkEventKey*)>(webview, "key-press-event", on_key);
  connect<gboolean(GtkWidget*, GdkEventKey*)>(strip, "key-press-event", on_key);
  connect<gboolean(GtkWidget*, GdkEventButton*)>(
      webview, "button-press-event",
      [strip, response](GtkWidget*, GdkEventButton* event) -> gboolean {
        if (event->button != 8 || event->type != GDK_BUTTON_PRESS ||
            !gtk_widget_get_visible(GTK_WIDGET(strip))) {
          return FALSE;
        }
        gtk_info_bar_response(strip, response);
        return TRUE;
      });
}

}  // namespace platform
