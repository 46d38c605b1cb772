/*
 * Reads test switches from environment variables and applies them to WebKit objects; compiled only
 * under PLATFORM_TEST_HOOKS. One entry point sets the proxy and the accepted certificate on a
 * context, another adds a script to a window's content manager, and a third reports the view's
 * child widgets after a sign-in challenge. An unset variable leaves its object untouched, while a
 * file that cannot be loaded comes back as a failed Result naming the variable and the path.
 */
#include "platform/test_hooks.h"

#ifdef PLATFORM_TEST_HOOKS

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/gobject_ptr.h"

namespace platform::test_hooks {

namespace {

// An empty value counts as unset, so PLATFORM_TEST_PROXY= sets no proxy. The pointer is into the
// environment itself: callers must not free it.
const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// WebKit accepts a certificate per host, so this registers it once for each name and address the
// certificate lists. One that lists neither still succeeds, but is allowed for no host.
Result<void> trust_certificate(WebKitWebContext* context, const char* file) {
  GErrorPtr error;
  auto certificate =
      GRef<GTlsCertificate>::adopt(g_tls_certificate_new_from_file(file, GErrorOut(error)));
  if (!certificate) {
    return fail(std::string("failed to load PLATFORM_TEST_TLS_CERT ") + file + ": " +
                error->message);
  }
  GPtrArray* dns_names = nullptr;
  GPtrArray* ip_addresses = nullptr;
  // g_object_get hands over a reference to each array, hence the unrefs below; either stays null
  // when the certificate has no entries of that kind.
  g_object_get(certificate.get(), "dns-names", &dns_names, "ip-addresses", &ip_addresses, nullptr);
  if (dns_names) {
    for (guint i = 0; i < dns_names->len; ++i) {
      auto* name = static_cast<GBytes*>(g_ptr_array_index(dns_names, i));
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(name, &size));
      // GBytes carry a length and no promised terminator, so the name is copied into a string
      // before c_str() is taken: 9 bytes of "localhost" become a terminated host.
      const std::string host(data, size);
      webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(), host.c_str());
    }
    g_ptr_array_unref(dns_names);
  }
  if (ip_addresses) {
    for (guint i = 0; i < ip_addresses->len; ++i) {
      auto* address = static_cast<GInetAddress*>(g_ptr_array_index(ip_addresses, i));
      GUniquePtr<char> host(g_inet_address_to_string(address));
      webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(), host.get());
    }
    g_ptr_array_unref(ip_addresses);
  }
  return {};
}

}  // namespace

Result<void> apply_to_context(WebKitWebContext* context, WebKitWebsiteDataManager* manager) {
  if (const char* proxy = variable("PLATFORM_TEST_PROXY")) {
    // No ignore list: loopback traffic goes through the proxy as well, which is what lets a
    // test serve any host name from a local server.
    const char* no_ignore[] = {nullptr};
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy, no_ignore);
    webkit_website_data_manager_set_network_proxy_settings(
        manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
  }
  if (const char* file = variable("PLATFORM_TEST_TLS_CERT")) {
    // A failure here ends the call with the proxy already set on `manager`.
    if (auto trusted = trust_certificate(context, file); !trusted) return trusted;
  }
  return {};
}

Result<void> apply_to_window(WebKitUserContentManager* content_manager) {
  const char* file = variable("PLATFORM_TEST_INIT_SCRIPT");
  if (!file) return {};
  GErrorPtr error;
  GUniquePtr<char> source;
  {
    char* contents = nullptr;
    if (!g_file_get_contents(file, &contents, nullptr, GErrorOut(error))) {
      return fail(std::string("failed to read PLATFORM_TEST_INIT_SCRIPT ") + file + ": " +
                  error->message);
    }
    // From here `source` frees the text with g_free, on every way out.
    source.reset(contents);
  }
  // The two null lists are the allow and block lists: without them the script runs on pages of any
  // address.
  WebKitUserScript* script =
      webkit_user_script_new(source.get(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager, script);
  // The content manager holds its own reference, so only the one made here is dropped.
  webkit_user_script_unref(script);
  return {};
}

void report_sign_in_prompts(WebKitWebView* webview) {
  // Runs only for challenges that the layer let through (it stops the others), just before the
  // engine's own handler. Once that has run, the prompt is a child widget of the view: its type
  // goes to stderr, so a test can tell that the user was asked.
  g_signal_connect(webview, "authenticate",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitAuthenticationRequest*) -> gboolean {
                     g_idle_add_full(
                         G_PRIORITY_DEFAULT_IDLE,
                         [](gpointer data) -> gboolean {
                           // forall also visits a container's internal children, which
                           // gtk_container_foreach would skip.
                           gtk_container_forall(
                               GTK_CONTAINER(data),
                               [](GtkWidget* child, gpointer) {
                                 std::fprintf(stderr, "test-hooks: view child %s\n",
                                              G_OBJECT_TYPE_NAME(child));
                               },
                               nullptr);
                           return G_SOURCE_REMOVE;
                         },
                         g_object_ref(view), g_object_unref);
                     // FALSE leaves the challenge unhandled, so the engine's own handler still
                     // runs; TRUE would stop it and no prompt would appear.
                     return FALSE;
                   }),
                   nullptr);
}

}  // namespace platform::test_hooks

#endif
