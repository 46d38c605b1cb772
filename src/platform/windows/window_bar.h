// Internal to the layer: the bars a window shows above its page, each said in the user's
// language and each in a file of its own (unresponsive_bar, storage_bar); this is what they
// share.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <gtk/gtk.h>

#include <initializer_list>

namespace platform {

// A new info bar of `type` without GTK's own close button: none of the window's bars shows it,
// and a screen reader would still list it, nameless. Floating, for a box to take.
GtkWidget* new_info_bar(GtkMessageType type);

struct BarButton {
  const char* label;  // already translated
  int response;
};

// A hidden info bar of `type` with one label and `buttons` (none: a bar that only tells).
// Shown only by its owner, never by the window's show_all. `name` names it to test builds.
// Floating, for a box to take.
GtkWidget* new_window_bar(const char* name, GtkMessageType type,
                          std::initializer_list<BarButton> buttons);

// Sets the bar's text and shows it.
void show_window_bar(GtkWidget* bar, const char* text);
void hide_window_bar(GtkWidget* bar);

}  // namespace platform
