// Internal to the layer: the bar that tells the user the page has left their input unanswered,
// and lets them choose between waiting and loading it again.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <gtk/gtk.h>

#include <functional>

namespace platform {

// A hidden bar with "Wait" and "Reload"; choosing either hides it and calls the matching
// function. Floating, for a box to take.
GtkWidget* new_unresponsive_bar(std::function<void()> wait, std::function<void()> reload);
void show_unresponsive_bar(GtkWidget* bar);

}  // namespace platform
