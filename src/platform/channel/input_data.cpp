/*
 * Works out three touch values for the page's start-up data from the engine version, GDK's input
 * devices and GTK's settings. Test hooks are asked before the engine version and the devices.
 */
#include "platform/channel/input_data.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "platform/gobject_ptr.h"
#include "platform/testing/test_hooks.h"
#include "protocol/channel.h"

OWNERSHIP_G_DELETER(GList, g_list_free);

namespace platform {

bool engine_makes_touch_pointers() {
  if (test_hooks::engine_makes_touch_pointers()) return true;
  const unsigned major = webkit_get_major_version();
  const unsigned minor = webkit_get_minor_version();
  // The minor number counts only when the major is 2: 2.52 and 3.0 pass, 2.51 does not.
  return major > 2 || (major == 2 && minor >= 52);
}

guint max_touch_points() {
  // A touchscreen that does not say how many fingers it follows counts as the common ten.
  constexpr guint kUnsaid = 10;
  // A negative value means no simulation and falls through to the real devices; 1 gives ten
  // touches, any other value none.
  if (const int simulated = test_hooks::touchscreen(); simulated >= 0) {
    return simulated == 1 ? kUnsaid : 0;
  }
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  if (!seat) return 0;
  guint most = 0;
  // The caller owns the list but not the devices in it, so g_list_free alone is right.
  const GUniquePtr<GList> touchscreens(gdk_seat_get_slaves(seat, GDK_SEAT_CAPABILITY_TOUCH));
  for (GList* item = touchscreens.get(); item; item = item->next) {
    guint touches = 0;
    g_object_get(item->data, "num-touches", &touches, nullptr);
    // Devices reporting 0 and 5 give 10, since the 0 counts as ten.
    most = std::max(most, touches ? touches : kUnsaid);
  }
  return most;
}

void add_input_data(GVariantBuilder* data) {
  guint long_press = 500;
  if (GtkSettings* settings = gtk_settings_get_default()) {
    gint time = 0;
    g_object_get(settings, "gtk-long-press-time", &time, nullptr);
    // A missing or non-positive setting leaves 500 in place.
    if (time > 0) long_press = static_cast<guint>(time);
  }
  g_variant_builder_add(data, "{sv}", protocol::kTouchPointersKey,
                        g_variant_new_boolean(!engine_makes_touch_pointers()));
  g_variant_builder_add(data, "{sv}", protocol::kMaxTouchPointsKey,
                        g_variant_new_uint32(max_touch_points()));
  g_variant_builder_add(data, "{sv}", protocol::kLongPressKey, g_variant_new_uint32(long_press));
}

}  // namespace platform
