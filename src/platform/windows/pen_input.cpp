#include "platform/windows/pen_input.h"

#include "protocol/channel.h"

#include <algorithm>
#include <cmath>

#include "platform/gobject_signal.h"

namespace platform {

namespace {

double axis(GdkEvent* event, GdkAxisUse use, double otherwise) {
  double value = 0;
  return gdk_event_get_axis(event, use, &value) ? value : otherwise;
}

// The event signal comes before the view's own handlers, so this message is sent before the
// engine sends its event to the web process: both travel on the page's one connection, in the
// order they are sent.
gboolean on_event(GtkWidget* widget, GdkEvent* event) {
  const GdkEventType type = gdk_event_get_event_type(event);
  const char* pointer_type = type == GDK_BUTTON_PRESS     ? "pointerdown"
                             : type == GDK_MOTION_NOTIFY  ? "pointermove"
                             : type == GDK_BUTTON_RELEASE ? "pointerup"
                                                          : nullptr;
  if (!pointer_type) return FALSE;
  GdkDevice* source = gdk_event_get_source_device(event);
  const GdkInputSource kind = source ? gdk_device_get_source(source) : GDK_SOURCE_MOUSE;
  if (kind != GDK_SOURCE_PEN && kind != GDK_SOURCE_ERASER) return FALSE;

  double x_root = 0, y_root = 0;
  gdk_event_get_root_coords(event, &x_root, &y_root);
  GdkModifierType state = GdkModifierType(0);
  gdk_event_get_state(event, &state);
  guint button = 0;
  gdk_event_get_button(event, &button);
  // GDK's state is from before the event: a press adds its button, a release takes it away.
  const auto mask_of = [](guint b) {
    return b == 1 ? GDK_BUTTON1_MASK : b == 2 ? GDK_BUTTON2_MASK : b == 3 ? GDK_BUTTON3_MASK : 0;
  };
  guint held = state & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK);
  if (type == GDK_BUTTON_PRESS) held |= mask_of(button);
  if (type == GDK_BUTTON_RELEASE) held &= ~mask_of(button);
  gint32 buttons = 0;
  if (held & GDK_BUTTON1_MASK) buttons |= kind == GDK_SOURCE_ERASER ? 32 : 1;
  if (held & (GDK_BUTTON2_MASK | GDK_BUTTON3_MASK)) buttons |= 2;

  const bool touching = held & GDK_BUTTON1_MASK;
  // No pressure axis: Pointer Events' value for a device without one.
  const double pressure =
      std::clamp(axis(event, GDK_AXIS_PRESSURE, touching ? 0.5 : 0.0), 0.0, 1.0);
  // GDK gives tilt from -1 to 1 over the device's range; Pointer Events want degrees.
  const double tilt_x = std::clamp(axis(event, GDK_AXIS_XTILT, 0.0), -1.0, 1.0) * 90.0;
  const double tilt_y = std::clamp(axis(event, GDK_AXIS_YTILT, 0.0), -1.0, 1.0) * 90.0;

  // The engine's screen position is the root position cut to whole pixels.
  GVariant* parameters =
      g_variant_new("(siidddi)", pointer_type, static_cast<gint32>(std::trunc(x_root)),
                    static_cast<gint32>(std::trunc(y_root)), pressure, tilt_x, tilt_y, buttons);
  webkit_web_view_send_message_to_page(
      WEBKIT_WEB_VIEW(widget), webkit_user_message_new(protocol::kInputPen.name, parameters),
      nullptr, nullptr, nullptr);
  return FALSE;
}

}  // namespace

void forward_pen_axes(WebKitWebView* webview) {
  connect<gboolean(GtkWidget*, GdkEvent*)>(webview, "event", on_event);
}

}  // namespace platform
