/* The baseline of the start-up benchmark, and a stand-in program for the end-to-end harness:
 * one GTK window with one web view on the URL in argv[1], nothing else. It honours the same test
 * variables as the test build of the shell (PLATFORM_TEST_PROXY, PLATFORM_TEST_TLS_CERT and
 * PLATFORM_TEST_INIT_SCRIPT), so both programs reach the harness's pages the same way. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <stdio.h>
#include <stdlib.h>

static void trust_certificate(WebKitWebContext *context, const char *path) {
  GError *error = NULL;
  GTlsCertificate *cert = g_tls_certificate_new_from_file(path, &error);
  if (!cert) {
    fprintf(stderr, "bare_webkit: %s: %s\n", path, error->message);
    abort();
  }
  /* The exception is per host name, so it is granted for every name the certificate holds. */
  GPtrArray *names = g_tls_certificate_get_dns_names(cert);
  for (guint i = 0; names && i < names->len; i++) {
    GBytes *name = g_ptr_array_index(names, i);
    gsize size = 0;
    const char *data = g_bytes_get_data(name, &size);
    char *host = g_strndup(data, size);
    webkit_web_context_allow_tls_certificate_for_host(context, cert, host);
    g_free(host);
  }
  GPtrArray *addresses = g_tls_certificate_get_ip_addresses(cert);
  for (guint i = 0; addresses && i < addresses->len; i++) {
    char *host = g_inet_address_to_string(g_ptr_array_index(addresses, i));
    webkit_web_context_allow_tls_certificate_for_host(context, cert, host);
    g_free(host);
  }
  if (names) g_ptr_array_unref(names);
  if (addresses) g_ptr_array_unref(addresses);
  g_object_unref(cert);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: bare_webkit URL\n");
    return 2;
  }
  gtk_init(&argc, &argv);

  WebKitWebContext *context = webkit_web_context_get_default();
  const char *proxy = getenv("PLATFORM_TEST_PROXY");
  if (proxy && *proxy) {
    WebKitNetworkProxySettings *settings = webkit_network_proxy_settings_new(proxy, NULL);
    webkit_website_data_manager_set_network_proxy_settings(
        webkit_web_context_get_website_data_manager(context), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
        settings);
    webkit_network_proxy_settings_free(settings);
  }
  const char *cert = getenv("PLATFORM_TEST_TLS_CERT");
  if (cert && *cert) trust_certificate(context, cert);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare webkit");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  WebKitUserContentManager *content = webkit_user_content_manager_new();
  const char *init_script = getenv("PLATFORM_TEST_INIT_SCRIPT");
  if (init_script && *init_script) {
    char *source = NULL;
    GError *error = NULL;
    if (!g_file_get_contents(init_script, &source, NULL, &error)) {
      fprintf(stderr, "bare_webkit: %s: %s\n", init_script, error->message);
      abort();
    }
    WebKitUserScript *script = webkit_user_script_new(
        source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        NULL, NULL);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    g_free(source);
  }
  GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, NULL));
  g_object_unref(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_main();
  return 0;
}
