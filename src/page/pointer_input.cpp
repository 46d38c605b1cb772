#include "page/pointer_input.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "ownership/gobject_ptr.h"
#include "page/frame_reports.h"
#include "page/scripts.h"
#include "protocol/channel.h"

namespace page {

using ownership::destroy_handed;
using ownership::GRef;
using ownership::handed_to_glib;

namespace {

// Pointer ids of the page side's own pointers start here, far above the engine's mouse (1):
// the pen's is this one, each touch takes the next. page_touch_support.js knows the same number.
constexpr double kFirstPointerId = 1 << 20;

struct PenSample {
  std::string type;
  gint32 x, y;
  double pressure, tilt_x, tilt_y;
  gint32 buttons;
};

struct Settings {
  bool touch_pointers = false;
  guint32 max_touch_points = 0;
  guint32 long_press_ms = 500;
};

Settings& settings() {
  static Settings value;
  return value;
}

// The pen's samples of each page, oldest first, until the engine's events they belong to come.
std::map<guint64, std::deque<PenSample>>& pen_samples() {
  static std::map<guint64, std::deque<PenSample>> samples;
  return samples;
}

// No more than this many samples wait: the engine drops pointer moves it coalesces, and their
// samples go with the next one taken.
constexpr size_t kMaxWaiting = 256;

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (webkit_user_message_get_name(message) != std::string_view(protocol::kInputPen.name))
    return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(siidddi)"))) return TRUE;
  PenSample sample;
  const char* type = nullptr;
  g_variant_get(parameters, "(&siidddi)", &type, &sample.x, &sample.y, &sample.pressure,
                &sample.tilt_x, &sample.tilt_y, &sample.buttons);
  sample.type = type;
  auto& waiting = pen_samples()[webkit_web_page_get_id(page)];
  waiting.push_back(std::move(sample));
  if (waiting.size() > kMaxWaiting) waiting.pop_front();
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
  const guint64 id = webkit_web_page_get_id(page);
  g_object_weak_ref(
      G_OBJECT(page), [](gpointer data, GObject*) { pen_samples().erase(GPOINTER_TO_SIZE(data)); },
      GSIZE_TO_POINTER(id));
}

// The sample of the engine's pointer event `type` at the screen position (x, y), taken with the
// older ones it makes stale when `take`, only looked at otherwise; null when the event is no
// pen's.
JSCValue* pen_sample(const char* type, gint32 x, gint32 y, gboolean take, gpointer data) {
  JSCContext* context = jsc_context_get_current();
  auto page = reported_frame(data).page;
  const auto found =
      page ? pen_samples().find(webkit_web_page_get_id(page.get())) : pen_samples().end();
  if (!type || found == pen_samples().end()) return jsc_value_new_null(context);
  auto& waiting = found->second;
  for (auto at = waiting.begin(); at != waiting.end(); ++at) {
    if (at->type != type || at->x != x || at->y != y) continue;
    // Read before the erase below may free it.
    const double values[] = {at->pressure, at->tilt_x, at->tilt_y,
                             static_cast<double>(at->buttons)};
    if (take) waiting.erase(waiting.begin(), at + 1);
    JSCValue* array = jsc_value_new_array(context, G_TYPE_NONE);
    for (guint i = 0; i < 4; ++i) {
      auto number = GRef<JSCValue>::adopt(jsc_value_new_number(context, values[i]));
      jsc_value_object_set_property_at_index(array, i, number.get());
    }
    return array;
  }
  return jsc_value_new_null(context);
}

// Evaluates `source`, a function expression, in `context` and calls it with `arguments`.
void run(JSCContext* context, std::span<const std::uint8_t> source,
         std::initializer_list<JSCValue*> arguments) {
  auto install = GRef<JSCValue>::adopt(jsc_context_evaluate(
      context, reinterpret_cast<const char*>(source.data()), static_cast<gssize>(source.size())));
  if (!install || !jsc_value_is_function(install.get())) return;
  g_autoptr(GPtrArray) list = g_ptr_array_new();
  for (JSCValue* argument : arguments) g_ptr_array_add(list, argument);
  auto result = GRef<JSCValue>::adopt(jsc_value_function_callv(
      install.get(), list->len, reinterpret_cast<JSCValue**>(list->pdata)));
  if (JSCException* failed = jsc_context_get_exception(context)) {
    g_warning("pointer input: %s", jsc_exception_get_message(failed));
    jsc_context_clear_exception(context);
  }
}

}  // namespace

void install_pointer_input(WebKitWebExtension* extension, GVariant* user_data) {
  Settings& s = settings();
  if (user_data && g_variant_is_of_type(user_data, G_VARIANT_TYPE_VARDICT)) {
    gboolean convert = FALSE;
    if (g_variant_lookup(user_data, protocol::kTouchPointersKey, "b", &convert)) {
      s.touch_pointers = convert;
    }
    g_variant_lookup(user_data, protocol::kMaxTouchPointsKey, "u", &s.max_touch_points);
    g_variant_lookup(user_data, protocol::kLongPressKey, "u", &s.long_press_ms);
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}

void add_pointer_input(WebKitWebPage* page, WebKitFrame* frame) {
  const Settings& s = settings();
  auto own =
      GRef<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, guard_world()));
  if (!own) return;
  auto first_id = GRef<JSCValue>::adopt(jsc_value_new_number(own.get(), kFirstPointerId));
  auto take = GRef<JSCValue>::adopt(jsc_value_new_function(
      own.get(), nullptr, G_CALLBACK(pen_sample),
      handed_to_glib(std::make_unique<FrameRef>(page, frame)), &destroy_handed<FrameRef>,
      JSC_TYPE_VALUE, 4, G_TYPE_STRING, G_TYPE_INT, G_TYPE_INT, G_TYPE_BOOLEAN));
  run(own.get(), embedded::pen_pointers_js, {take.get(), first_id.get()});
  if (s.touch_pointers) {
    auto long_press = GRef<JSCValue>::adopt(jsc_value_new_number(own.get(), s.long_press_ms));
    run(own.get(), embedded::touch_pointers_js, {first_id.get(), long_press.get()});
  }
  // What the page's own world needs: pointer capture of these pointers, and touch support said
  // from the start.
  auto page_world = GRef<JSCContext>::adopt(webkit_frame_get_js_context(frame));
  if (!page_world) return;
  auto page_first_id =
      GRef<JSCValue>::adopt(jsc_value_new_number(page_world.get(), kFirstPointerId));
  auto points = GRef<JSCValue>::adopt(jsc_value_new_number(page_world.get(), s.max_touch_points));
  run(page_world.get(), embedded::page_touch_support_js, {page_first_id.get(), points.get()});
}

}  // namespace page
