#include "platform/windows/touch_input.h"

#include <cstdio>
#include <string_view>

#include "platform/gobject_ptr.h"

OWNERSHIP_G_DELETER(WebKitFeatureList, webkit_feature_list_unref);

namespace platform {

void enable_pen_angles(WebKitSettings* settings) {
  const GUniquePtr<WebKitFeatureList> features(webkit_settings_get_all_features());
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    const std::string_view id = webkit_feature_get_identifier(feature);
    if (id == "AltitudeAngle" || id == "AzimuthAngle") {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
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
