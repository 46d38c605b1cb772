/* The engine's own floor for a round trip between a page and native code: a page in a bare
 * WebKitGTK window posts messages to a script message handler that answers each at once, and
 * times them as bench/ipc/run.py times invoke. The statistics are printed to stdout as one JSON
 * line, and the program ends.
 *
 * With "user-message" and the directory of user_message_floor's module, the page posts through
 * a native function of that web process module instead, which sends each value to the view as a
 * user message and settles a promise with the reply: the engine's path under the channel.
 *
 *   message_floor CALLS BATCH [user-message EXTENSION_DIR] */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

static const char* kPage =
    "<!doctype html><script>\n"
    "const floor = window.floor || window.webkit.messageHandlers.floor;\n"
    "function stats(samples) {\n"
    "  const s = Float64Array.from(samples).sort();\n"
    "  const total = s.reduce((a, b) => a + b, 0);\n"
    "  return {median: s[Math.floor(s.length / 2)], p99: s[Math.floor(s.length * 0.99)],\n"
    "          mean: total / s.length, max: s[s.length - 1], n: s.length};\n"
    "}\n"
    "(async () => {\n"
    "  await floor.postMessage(0);\n"
    "  const out = [];\n"
    "  for (let i = 0; i < CALLS; i += BATCH) {\n"
    "    const start = performance.now();\n"
    "    for (let j = 0; j < BATCH; j++) await floor.postMessage(j);\n"
    "    out.push((performance.now() - start) / BATCH);\n"
    "  }\n"
    "  floor.postMessage({done: stats(out)});\n"
    "})();\n"
    "</script>";

/* The page's last message, {done: statistics}: prints them and ends the run. */
static gboolean finished(JSCValue* value, GMainLoop* loop) {
  if (!jsc_value_is_object(value) || !jsc_value_object_has_property(value, "done")) return FALSE;
  JSCValue* done = jsc_value_object_get_property(value, "done");
  char* json = jsc_value_to_json(done, 0);
  printf("%s\n", json);
  fflush(stdout);
  g_free(json);
  g_object_unref(done);
  g_main_loop_quit(loop);
  return TRUE;
}

static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  (void)manager;
  finished(value, data);
  webkit_script_message_reply_return_value(reply, value);
  return TRUE;
}

/* The same answer for the user-message path: the value's JSON text goes back as it came. */
static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  (void)view;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) return FALSE;
  const char* json = g_variant_get_string(parameters, NULL);
  if (g_str_has_prefix(json, "{\"done\":")) {
    JSCContext* context = jsc_context_new();
    JSCValue* value = jsc_value_new_from_json(context, json);
    finished(value, data);
    g_object_unref(value);
    g_object_unref(context);
  }
  webkit_user_message_send_reply(message,
                                 webkit_user_message_new("floor", g_variant_new_string(json)));
  return TRUE;
}

int main(int argc, char** argv) {
  const gboolean user_message = argc == 5 && g_str_equal(argv[3], "user-message");
  if (argc != 3 && !user_message) {
    fprintf(stderr, "usage: message_floor CALLS BATCH [user-message EXTENSION_DIR]\n");
    return 2;
  }
  gtk_init(&argc, &argv);
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  if (user_message) {
    webkit_web_context_set_web_extensions_directory(webkit_web_context_get_default(), argv[4]);
  }
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "floor", NULL);
  g_signal_connect(manager, "script-message-with-reply-received::floor", G_CALLBACK(on_message),
                   loop);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, NULL));
  if (user_message)
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), loop);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  char* page = g_strdup_printf("<script>const CALLS = %d, BATCH = %d;</script>%s", atoi(argv[1]),
                               atoi(argv[2]), kPage);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page, "https://panel.orvel.example/");
  g_main_loop_run(loop);
  g_free(page);
  gtk_widget_destroy(window);
  g_object_unref(manager);
  g_main_loop_unref(loop);
  return 0;
}
