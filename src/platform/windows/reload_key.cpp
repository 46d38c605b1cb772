/*
 * Turns F5 or Ctrl+R on the view into a retry where one is waiting, otherwise an announced reload.
 */
#include "platform/windows/reload_key.h"

#include <gdk/gdkkeysyms.h>

#include "platform/gobject_signal.h"
#include "platform/windows/load_retry.h"
#include "platform/windows/top_navigation_guard.h"

namespace platform {

void reload_on_key(WebKitWebView* view) {
  connect<gboolean(GtkWidget*, GdkEventKey*)>(
      view, "key-press-event", [](GtkWidget* widget, GdkEventKey* event) -> gboolean {
        // Num Lock and Caps Lock are masked out, while Ctrl+Shift+R keeps both bits and matches
        // nothing.
        const GdkModifierType held =
            static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
        const guint key = gdk_keyval_to_lower(event->keyval);
        const bool reload =
            (key == GDK_KEY_F5 && held == 0) || (key == GDK_KEY_r && held == GDK_CONTROL_MASK);
        if (!reload) return FALSE;
        auto* view = WEBKIT_WEB_VIEW(widget);
        // Without the announcement, the top navigation guard could turn the reload down.
        if (!retry_now(view)) reload_own(view);
        return TRUE;
      });
}

}  // namespace platform
