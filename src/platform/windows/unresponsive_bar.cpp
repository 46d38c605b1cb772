/*
 * Builds a warning bar whose two buttons come back as response ids, which one handler maps to the
 * caller's functions; showing it is a separate call.
 */
#include "platform/windows/unresponsive_bar.h"

#include <glib/gi18n.h>

#include <utility>

#include "platform/gobject_signal.h"
#include "platform/windows/window_bar.h"

namespace platform {

namespace {

enum Response { kWait = 1, kReload = 2 };

}  // namespace

GtkWidget* new_unresponsive_bar(std::function<void()> wait, std::function<void()> reload) {
  GtkWidget* bar =
      new_window_bar("unresponsive", GTK_MESSAGE_WARNING,
                     {{_("Wait"), kWait}, {C_("unresponsive panel", "Reload"), kReload}});
  connect<void(GtkInfoBar*, int)>(
      bar, "response",
      [wait = std::move(wait), reload = std::move(reload)](GtkInfoBar* self, int response) {
        // Hidden before either function runs; a response that is neither id, such as GTK's own
        // negative ones, only hides the bar.
        hide_window_bar(GTK_WIDGET(self));
        if (response == kWait) wait();
        if (response == kReload) reload();
      });
  return bar;
}

void show_unresponsive_bar(GtkWidget* bar) {
  show_window_bar(bar, _("The panel is not responding"));
}

}  // namespace platform
