#include "platform/windows/touch_input.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/testing/test_hooks.h"

namespace platform {

bool engine_makes_touch_pointers() {
  if (test_hooks::engine_makes_touch_pointers()) return true;
  const unsigned major = webkit_get_major_version();
  const unsigned minor = webkit_get_minor_version();
  return major > 2 || (major == 2 && minor >= 52);
}

guint max_touch_points() {
  // A touchscreen that does not say how many fingers it follows counts as the common ten.
  constexpr guint kUnsaid = 10;
  if (const int simulated = test_hooks::touchscreen(); simulated >= 0) {
    return simulated == 1 ? kUnsaid : 0;
  }
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  if (!seat) return 0;
  guint most = 0;
  GList* touchscreens = gdk_seat_get_slaves(seat, GDK_SEAT_CAPABILITY_TOUCH);
  for (GList* item = touchscreens; item; item = item->next) {
    guint touches = 0;
    g_object_get(item->data, "num-touches", &touches, nullptr);
    most = std::max(most, touches ? touches : kUnsaid);
  }
  g_list_free(touchscreens);
  return most;
}

void add_input_data(GVariantBuilder* data) {
  guint long_press = 500;
  if (GtkSettings* settings = gtk_settings_get_default()) {
    gint time = 0;
    g_object_get(settings, "gtk-long-press-time", &time, nullptr);
    if (time > 0) long_press = static_cast<guint>(time);
  }
  g_variant_builder_add(data, "{sv}", "input.touch-pointers",
                        g_variant_new_boolean(!engine_makes_touch_pointers()));
  g_variant_builder_add(data, "{sv}", "input.max-touch-points",
                        g_variant_new_uint32(max_touch_points()));
  g_variant_builder_add(data, "{sv}", "input.long-press-ms", g_variant_new_uint32(long_press));
}

void enable_pen_angles(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view id = webkit_feature_get_identifier(feature);
    if (id == "AltitudeAngle" || id == "AzimuthAngle") {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
  webkit_feature_list_unref(features);
}

void disable_pinch_zoom(WebKitWebView* webview) {
  // The engine has no setting for it. Its view keeps the pinch as a GtkGestureZoom under this
  // name (WebKitWebViewBase.cpp, GTK 3), grouped with its drag, swipe and long-press gestures;
  // with no propagation phase GTK no longer feeds it events and the others carry on. The gesture
  // stays alive: the group and the view still point at it.
  gpointer gesture = g_object_get_data(G_OBJECT(webview), "wk-view-zoom-gesture");
  if (!gesture || !GTK_IS_GESTURE_ZOOM(gesture)) {
    std::fprintf(stderr, "the engine's pinch gesture was not found: a pinch may zoom the page\n");
    return;
  }
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(gesture), GTK_PHASE_NONE);
}

}  // namespace platform
