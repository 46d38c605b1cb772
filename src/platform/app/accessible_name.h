// Internal to the layer: the name assistive tools give the application.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

namespace platform {

// Assistive tools list the application by g_get_application_name(). GTK 3 would give them the
// program name, which stays the identifier here (the desktop ties the window to its launcher by
// it) and which a screen reader can only spell out. Call after GTK is initialized.
void name_accessible_application();

}  // namespace platform
