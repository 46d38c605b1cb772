#include "platform/app/test_input.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>
#include <utility>

#include "platform/gobject_ptr.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

OWNERSHIP_G_DELETER(GdkEvent, gdk_event_free);

namespace platform::test_hooks {

namespace {

// GDK keeps a device's axes in private fields, and a device with a pressure axis is made only
// from a real tablet. These mirror GTK 3.24's GdkDevice and GdkAxisInfo (gdk/gdkinternals.h,
// gdk/gdkdeviceprivate.h) so that the stand-in pen gets the axes a real one has; `axes_of`
// checks the mirror against a real device of the seat before it is trusted.
struct DeviceFields {
  // Fields are reached by their offset, so those not used here still matter: dropping or
  // reordering one would shift the ones after it.
  GObject parent_instance;
  gchar* name;
  GdkInputSource source;
  GdkInputMode mode;
  gboolean has_cursor;
  gint num_keys;
  guint axis_flags;
  gpointer keys;
  gpointer manager;
  GdkDisplay* display;
  GdkDevice* associated;
  GList* slaves;
  GdkDeviceType type;
  GArray* axes;
};
// The element type of `axes`. The array copies elements by the size GDK created it with, so this
// struct has to be as large as GDK's own.
struct AxisInfo {
  GdkAtom label;
  GdkAxisUse use;
  gdouble min_axis, max_axis, min_value, max_value;
  gint resolution;
};

// Gives the device's axis array, or null when the mirrored fields disagree with what GDK's public
// getters say.
GArray* axes_of(GdkDevice* device, GdkDevice* real) {
  auto* fields = reinterpret_cast<DeviceFields*>(device);
  auto* known = reinterpret_cast<DeviceFields*>(real);
  // The order of the tests matters: `display` is compared first, so on a mismatch the `axes`
  // pointer further along is not followed.
  if (known->display != gdk_device_get_display(real) || !known->axes ||
      static_cast<int>(known->axes->len) != gdk_device_get_n_axes(real) ||
      fields->source != gdk_device_get_source(device) || !fields->axes) {
    return nullptr;
  }
  return fields->axes;
}

struct Devices {
  GdkDevice* touchscreen = nullptr;
  GdkDevice* pen = nullptr;
  GdkDevice* eraser = nullptr;
};

// Makes a device of the seat pointer's class and adds the given axes to it. If the layout check
// fails, the device is returned without them, and tablet() then has fewer or no axis values to
// fill.
GdkDevice* stand_in(GdkDisplay* display, GdkInputSource source, const char* name,
                    std::initializer_list<GdkAxisUse> axes) {
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = gdk_seat_get_pointer(seat);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GdkDeviceManager* manager = gdk_display_get_device_manager(display);
  G_GNUC_END_IGNORE_DEPRECATIONS
  GObjectClass* type = G_OBJECT_GET_CLASS(pointer);
  // The seat's own device class, with the master pointer's id where the class has one: what GTK
  // or the engine may ask the device (its position, its window) is then answered for a device
  // that exists.
  GObject* device = nullptr;
  if (g_object_class_find_property(type, "device-id")) {
    int id = 0;
#ifdef GDK_WINDOWING_X11
    // The id stays 0 on a display that is not X11.
    if (GDK_IS_X11_DISPLAY(display)) id = gdk_x11_device_get_id(pointer);
#endif
    device = G_OBJECT(g_object_new(
        G_OBJECT_TYPE(pointer), "display", display, "device-manager", manager, "name", name, "type",
        GDK_DEVICE_TYPE_SLAVE, "input-source", source, "input-mode", GDK_MODE_SCREEN, "has-cursor",
        source != GDK_SOURCE_TOUCHSCREEN, "seat", seat, "device-id", id, nullptr));
  } else {
    device = G_OBJECT(g_object_new(
        G_OBJECT_TYPE(pointer), "display", display, "device-manager", manager, "name", name, "type",
        GDK_DEVICE_TYPE_SLAVE, "input-source", source, "input-mode", GDK_MODE_SCREEN, "has-cursor",
        source != GDK_SOURCE_TOUCHSCREEN, "seat", seat, nullptr));
  }
  auto* made = GDK_DEVICE(device);
  GArray* list = axes_of(made, pointer);
  if (!list) {
    std::fprintf(stderr, "test-hooks: input: this GTK's devices are not laid out as expected\n");
    return made;
  }
  auto* fields = reinterpret_cast<DeviceFields*>(made);
  for (GdkAxisUse use : axes) {
    AxisInfo info{};
    info.use = use;
    // Tilt leans either way from upright, so it runs from -1 to 1; the other axes run from 0 to 1.
    info.min_value = use == GDK_AXIS_XTILT || use == GDK_AXIS_YTILT ? -1 : 0;
    info.max_value = 1;
    info.max_axis = 1;
    g_array_append_val(list, info);
    // The flags must agree with the array, since GDK reports a device's axes from them. The pen's
    // five axes have the values 1 to 5, which sets 2 + 4 + 8 + 16 + 32 = 62.
    fields->axis_flags |= 1u << use;
  }
  return made;
}

// The set is made at the first call, for the display given then; later calls return the same
// devices whatever display they pass.
const Devices& devices(GdkDisplay* display) {
  // One set for the process: devices are never freed while events may name them.
  static const Devices made = [display] {
    Devices d;
    d.touchscreen =
        stand_in(display, GDK_SOURCE_TOUCHSCREEN, "test touchscreen", {GDK_AXIS_X, GDK_AXIS_Y});
    // This order fixes each axis's index, and tablet() fills its values in the same order. Change
    // both together.
    const auto tablet = {GDK_AXIS_X, GDK_AXIS_Y, GDK_AXIS_PRESSURE, GDK_AXIS_XTILT, GDK_AXIS_YTILT};
    d.pen = stand_in(display, GDK_SOURCE_PEN, "test tablet pen", tablet);
    d.eraser = stand_in(display, GDK_SOURCE_ERASER, "test tablet eraser", tablet);
    return d;
  }();
  return made;
}

// Playback state of one view, owned by that view. The reference back is weak, because a strong one
// would form a cycle and keep both alive.
struct Player {
  GWeakRef view;
  int fd = -1;
  guint watch = 0;
  // Non-zero while a "wait" is pending; play() uses it to hold back the queue.
  guint timer = 0;
  std::string partial;
  std::deque<std::string> lines;
  bool pen_down = false;

  ~Player() {
    // The sources go before the descriptor is closed, so the main loop does not poll a closed one
    // and no callback arrives for a destroyed Player.
    if (watch) g_source_remove(watch);
    if (timer) g_source_remove(timer);
    if (fd >= 0) close(fd);
    g_weak_ref_clear(&view);
  }
};

// The view's window and where a view point is in it and on the screen.
struct Place {
  GdkWindow* window;
  double x, y, x_root, y_root;
};

// Turns a point in the view into window and root coordinates. Returns false while the view has no
// window, and the callers then drop the event.
bool place(GtkWidget* view, double x, double y, Place& out) {
  GdkWindow* window = gtk_widget_get_window(view);
  if (!window) return false;
  // A widget without its own window draws in its parent's, so its offset there is added. With the
  // view at 0, 40, the point 10, 20 becomes 10, 60; a window origin of 100, 50 makes the root
  // position 110, 110.
  if (!gtk_widget_get_has_window(view)) {
    GtkAllocation allocation;
    gtk_widget_get_allocation(view, &allocation);
    x += allocation.x;
    y += allocation.y;
  }
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(window, &origin_x, &origin_y);
  out = {window, x, y, origin_x + x, origin_y + y};
  return true;
}

// Takes the event over and frees it on return. Dispatch is direct, not through the display's
// queue, so GTK's handlers have run before the next line is played.
void deliver(GUniquePtr<GdkEvent> event, GdkDevice* device) {
  gdk_event_set_device(event.get(), device);
  gdk_event_set_source_device(event.get(), device);
  gtk_main_do_event(event.get());
}

void touch(GtkWidget* view, const std::string& phase, unsigned finger, double x, double y) {
  // A phase other than begin, update or end is sent as a cancel.
  GdkEventType type = phase == "begin"    ? GDK_TOUCH_BEGIN
                      : phase == "update" ? GDK_TOUCH_UPDATE
                      : phase == "end"    ? GDK_TOUCH_END
                                          : GDK_TOUCH_CANCEL;
  Place at{};
  if (!place(view, x, y, at)) return;
  GUniquePtr<GdkEvent> event(gdk_event_new(type));
  // Freeing the event drops a reference to its window, so the event needs one of its own.
  event->touch.window = GDK_WINDOW(g_object_ref(at.window));
  event->touch.send_event = FALSE;
  // Microseconds to milliseconds, cut to the 32 bits an event holds; the value wraps after about
  // 49.7 days of uptime.
  event->touch.time = static_cast<guint32>(g_get_monotonic_time() / 1000);
  event->touch.x = at.x;
  event->touch.y = at.y;
  event->touch.x_root = at.x_root;
  event->touch.y_root = at.y_root;
  // The sequence is just an identity for the finger. One is added because finger 0 would otherwise
  // give a null pointer, which means no sequence.
  event->touch.sequence = reinterpret_cast<GdkEventSequence*>(GUINT_TO_POINTER(finger + 1));
  event->touch.emulating_pointer = FALSE;
  deliver(std::move(event), devices(gtk_widget_get_display(view)).touchscreen);
}

// Sends one pen or eraser event. "motion" and "press" are matched by name and any other phase is a
// release.
void tablet(Player& player, GtkWidget* view, bool eraser, const std::string& phase, double x,
            double y, double pressure, double tilt_x, double tilt_y) {
  Place at{};
  if (!place(view, x, y, at)) return;
  const Devices& made = devices(gtk_widget_get_display(view));
  GdkDevice* device = eraser ? made.eraser : made.pen;
  // Freed with the event.
  auto* axes = static_cast<gdouble*>(g_malloc0_n(gdk_device_get_n_axes(device), sizeof(gdouble)));
  const double values[] = {at.x, at.y, pressure, tilt_x, tilt_y};
  for (int i = 0; i < gdk_device_get_n_axes(device) && i < 5; ++i) axes[i] = values[i];
  const auto time = static_cast<guint32>(g_get_monotonic_time() / 1000);
  GUniquePtr<GdkEvent> event;
  if (phase == "motion") {
    event.reset(gdk_event_new(GDK_MOTION_NOTIFY));
    event->motion.window = GDK_WINDOW(g_object_ref(at.window));
    event->motion.time = time;
    event->motion.x = at.x;
    event->motion.y = at.y;
    event->motion.x_root = at.x_root;
    event->motion.y_root = at.y_root;
    event->motion.axes = axes;
    // Motion between a press and its release carries the button mask, which makes it a drag;
    // otherwise it is a hover.
    event->motion.state = player.pen_down ? GDK_BUTTON1_MASK : 0;
  } else {
    const bool press = phase == "press";
    event.reset(gdk_event_new(press ? GDK_BUTTON_PRESS : GDK_BUTTON_RELEASE));
    event->button.window = GDK_WINDOW(g_object_ref(at.window));
    event->button.time = time;
    event->button.x = at.x;
    event->button.y = at.y;
    event->button.x_root = at.x_root;
    event->button.y_root = at.y_root;
    event->button.axes = axes;
    event->button.button = 1;
    // GDK's state describes the moment before the event: a press has no button down yet, and a
    // release still has button 1.
    event->button.state = press ? 0 : GDK_BUTTON1_MASK;
    player.pen_down = press;
  }
  deliver(std::move(event), device);
}

// Declared ahead because resume() calls play(), and play() schedules resume().
void play(Player& player);

gboolean resume(gpointer data) {
  auto* player = static_cast<Player*>(data);
  // Cleared first: play() returns at once while a timer is set, and it may store a new one at the
  // next "wait".
  player->timer = 0;
  play(*player);
  return G_SOURCE_REMOVE;
}

// Plays queued lines until a wait, which resumes the rest after its time.
void play(Player& player) {
  // Lines that arrive during a wait stay queued until resume() runs.
  if (player.timer) return;
  // A strong reference for the length of the loop, since handling an event could drop the last
  // other one, and the Player goes with the view. It is null when the view is already gone, and
  // nothing is played.
  GRef<GtkWidget> view =
      GRef<GtkWidget>::adopt(static_cast<GtkWidget*>(g_weak_ref_get(&player.view)));
  while (view && !player.lines.empty()) {
    std::istringstream words(player.lines.front());
    player.lines.pop_front();
    std::string verb, phase;
    words >> verb;
    if (verb == "wait") {
      unsigned ms = 0;
      words >> ms;
      player.timer = g_timeout_add(ms, resume, &player);
      return;
    }
    if (verb == "mark") {
      std::string word;
      words >> word;
      std::fprintf(stderr, "test-hooks: input played %s\n", word.c_str());
      std::fflush(stderr);
    } else if (verb == "touch") {
      unsigned finger = 0;
      double x = 0, y = 0;
      // Missing numbers stay 0: "touch begin 0 10" is finger 0 at 10, 0.
      words >> phase >> finger >> x >> y;
      touch(view.get(), phase, finger, x, y);
    } else if (verb == "pen" || verb == "eraser") {
      double x = 0, y = 0, pressure = 0, tilt_x = 0, tilt_y = 0;
      words >> phase >> x >> y >> pressure >> tilt_x >> tilt_y;
      tablet(player, view.get(), verb == "eraser", phase, x, y, pressure, tilt_x, tilt_y);
    } else if (!verb.empty()) {
      std::fprintf(stderr, "test-hooks: input: unknown line %s\n", verb.c_str());
    }
  }
}

gboolean readable(gint fd, GIOCondition, gpointer data) {
  auto* player = static_cast<Player*>(data);
  char buffer[4096];
  // The descriptor is non-blocking, so this drains what is there and stops when read() has no more
  // to give.
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    player->partial.append(buffer, static_cast<size_t>(got));
  }
  // Cuts off complete lines and keeps the rest for the next call: "touch be" followed by "gin 0 5
  // 5" and a newline gives one line.
  for (size_t end; (end = player->partial.find('\n')) != std::string::npos;) {
    player->lines.push_back(player->partial.substr(0, end));
    player->partial.erase(0, end + 1);
  }
  play(*player);
  return G_SOURCE_CONTINUE;
}

}  // namespace

// Does nothing when the variable is unset or empty. A path that cannot be opened is reported on
// stderr, and the view carries on without played input.
void play_input_from_fifo(WebKitWebView* webview) {
  const char* path = std::getenv("PLATFORM_TEST_INPUT");
  if (!path || !*path) return;
  // Opened for writing too, so that the FIFO never reads as ended when a test's writer closes.
  const int fd = open(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "test-hooks: input: cannot open %s (errno %d)\n", path, errno);
    return;
  }
  // Lives as long as the view, and stops reading with it.
  Player& player = attach_owned<Player>(webview, "test-hooks-input");
  // Initialised after the Player is attached, because a weak reference is registered by its
  // address and must not move.
  g_weak_ref_init(&player.view, webview);
  player.fd = fd;
  player.watch = g_unix_fd_add(fd, G_IO_IN, readable, &player);
}

}  // namespace platform::test_hooks
