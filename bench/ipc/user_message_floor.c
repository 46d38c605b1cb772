/* The web process half of message_floor's "user-message" mode: the engine's own round trip for
 * a native function in the page's world that sends a user message to the view and settles a
 * promise with the reply, as the page side of the channel does, with nothing of the channel's
 * own (no policy, no framing, no guards). The page calls `floor.postMessage(value)`. */
#include <webkit2/webkit-web-extension.h>

typedef struct {
  JSCValue* resolve;
} Pending;

static void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  Pending* pending = data;
  WebKitUserMessage* reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, NULL);
  JSCContext* context = jsc_value_get_context(pending->resolve);
  JSCValue* value = jsc_value_new_from_json(
      context,
      reply ? g_variant_get_string(webkit_user_message_get_parameters(reply), NULL) : "null");
  JSCValue* ignored = jsc_value_function_call(pending->resolve, JSC_TYPE_VALUE, value, G_TYPE_NONE);
  g_clear_object(&ignored);
  g_object_unref(value);
  g_clear_object(&reply);
  g_object_unref(pending->resolve);
  g_free(pending);
}

/* post(value, resolve): the value as JSON text to the view; resolve gets the reply. */
static void on_post(GPtrArray* arguments, gpointer data) {
  WebKitWebPage* page = data;
  if (arguments->len < 2) return;
  char* json = jsc_value_to_json(g_ptr_array_index(arguments, 0), 0);
  Pending* pending = g_new0(Pending, 1);
  pending->resolve = g_object_ref(g_ptr_array_index(arguments, 1));
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new("floor", g_variant_new_string(json ? json : "null")), NULL,
      on_reply, pending);
  g_free(json);
}

static void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page,
                                     WebKitFrame* frame, gpointer data) {
  (void)data;
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* post = jsc_value_new_function_variadic(context, "post", G_CALLBACK(on_post), page, NULL,
                                                   G_TYPE_NONE);
  static const char kMake[] =
      "(post) => ({postMessage: (value) => new Promise((resolve) => post(value, resolve))})";
  JSCValue* make = jsc_context_evaluate(context, kMake, -1);
  JSCValue* floor = jsc_value_function_call(make, JSC_TYPE_VALUE, post, G_TYPE_NONE);
  jsc_context_set_value(context, "floor", floor);
  g_object_unref(floor);
  g_object_unref(make);
  g_object_unref(post);
  g_object_unref(context);
}

G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  (void)extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), NULL);
}
