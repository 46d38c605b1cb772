#include "platform/windows/window_icon.h"

#include <gtk/gtk.h>

#include "platform/gobject_ptr.h"

namespace platform {

void set_default_window_icon(const Icon& icon) {
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
    return;
  }
  // The bytes are a constant of the program, so the pixbuf can use them in place.
  GUniquePtr<GBytes> bytes(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
  auto pixbuf = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
  gtk_window_set_default_icon(pixbuf.get());
}

}  // namespace platform
