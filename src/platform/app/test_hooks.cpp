/*
 * Supplies the test side of the program: a table of functions and paths handed to install() during
 * static initialisation, before main runs. One group reads environment variables at the moment of
 * the call and applies them to the web engine or returns them to the caller. The other group
 * connects signal handlers to widgets and prints what happens to stderr, in lines starting with
 * "test-hooks:". Those handlers keep their widget pointers in a struct attached to one of the
 * widgets, so no global state is involved.
 */
#include "platform/testing/test_hooks.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/app/test_input.h"
#include "platform/gobject_ptr.h"
#include "platform/windows/proxy_settings.h"
#include "platform/windows/user_script.h"

// g_list_free releases the list cells and leaves the elements alone, which suits
// gtk_container_get_children: the caller owns that list but not the widgets in it.
OWNERSHIP_G_DELETER(GList, g_list_free);

namespace platform::test_hooks {

namespace {

// Unset and empty both come back as null, so callers need one test. The pointer is into the
// environment's own storage and must not be freed.
const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// Allows the certificate for the hosts it names itself, so a test picks the hosts by what it puts
// in the certificate. One that lists neither DNS names nor addresses loads successfully and is
// allowed for no host.
base::Result<void> trust_certificate(WebKitWebContext* context, const char* file) {
  GErrorPtr error;
  auto certificate =
      GRef<GTlsCertificate>::adopt(g_tls_certificate_new_from_file(file, GErrorOut(error)));
  if (!certificate) {
    return base::fail(std::string("failed to load PLATFORM_TEST_TLS_CERT ") + file + ": " +
                      error->message);
  }
  GPtrArray* dns_list = nullptr;
  GPtrArray* ip_list = nullptr;
  // g_object_get hands the caller a reference to each array, so both go straight into owning
  // pointers. Either can be null when the certificate has no names of that kind, hence the checks
  // before the loops.
  g_object_get(certificate.get(), "dns-names", &dns_list, "ip-addresses", &ip_list, nullptr);
  GUniquePtr<GPtrArray> dns_names(dns_list);
  GUniquePtr<GPtrArray> ip_addresses(ip_list);
  if (dns_names) {
    for (guint i = 0; i < dns_names->len; ++i) {
      auto* name = static_cast<GBytes*>(g_ptr_array_index(dns_names, i));
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(name, &size));
      // GBytes carries a length and promises no terminator, so the name is copied into a string
      // before it is passed on as a C string.
      const std::string host(data, size);
      webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(), host.c_str());
    }
  }
  if (ip_addresses) {
    for (guint i = 0; i < ip_addresses->len; ++i) {
      auto* address = static_cast<GInetAddress*>(g_ptr_array_index(ip_addresses, i));
      // Newly allocated text for each address, freed at the end of the iteration.
      GUniquePtr<char> host(g_inet_address_to_string(address));
      webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(), host.get());
    }
  }
  return {};
}

// Each half applies when its variable is set; with neither set this succeeds and changes nothing.
// The proxy goes first, so an error from the certificate is returned with the proxy already in
// place.
base::Result<void> proxy_and_certificate(WebKitWebContext* context,
                                         WebKitWebsiteDataManager* manager) {
  if (const char* proxy = variable("PLATFORM_TEST_PROXY")) {
    // No ignore list: loopback traffic goes through the proxy as well, which is what lets a
    // test serve any host name from a local server.
    const char* no_ignore[] = {nullptr};
    GUniquePtr<WebKitNetworkProxySettings> settings(
        webkit_network_proxy_settings_new(proxy, no_ignore));
    webkit_website_data_manager_set_network_proxy_settings(
        manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings.get());
    note_proxy(context, proxy);
  }
  if (const char* file = variable("PLATFORM_TEST_TLS_CERT")) {
    if (auto trusted = trust_certificate(context, file); !trusted) return trusted;
  }
  return {};
}

// Adds the file's text as a user script for subframes as well as the main frame. Without the
// variable it succeeds and adds nothing; an unreadable file is an error that carries GLib's
// message.
base::Result<void> probe_script(WebKitUserContentManager* content_manager) {
  const char* file = variable("PLATFORM_TEST_INIT_SCRIPT");
  if (!file) return {};
  GErrorPtr error;
  GUniquePtr<char> source;
  {
    // g_file_get_contents fills a plain pointer, so the buffer passes through `contents` before
    // `source` owns it. On failure there is nothing to free.
    char* contents = nullptr;
    if (!g_file_get_contents(file, &contents, nullptr, GErrorOut(error))) {
      return base::fail(std::string("failed to read PLATFORM_TEST_INIT_SCRIPT ") + file + ": " +
                        error->message);
    }
    source.reset(contents);
  }
  add_user_script(content_manager, source.get(), /*main_frame_only=*/false);
  return {};
}

void sign_in_prompts(WebKitWebView* webview) {
  // Runs only for challenges that the layer let through (it stops the others), just before the
  // engine's own handler. Once that has run, the prompt is a child widget of the view: its type
  // goes to stderr, so a test can tell that the user was asked.
  g_signal_connect(
      webview, "authenticate",
      G_CALLBACK(+[](WebKitWebView* view, WebKitAuthenticationRequest*) -> gboolean {
        // The prompt does not exist yet at this point, so the look at the children waits for an
        // idle turn. The source carries its own reference to the view, which keeps it alive until
        // then even if its window has closed.
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) -> gboolean {
              // gtk_container_forall also visits internal children, which gtk_container_foreach
              // leaves out.
              gtk_container_forall(
                  GTK_CONTAINER(static_cast<GRef<WebKitWebView>*>(data)->get()),
                  [](GtkWidget* child, gpointer) {
                    std::fprintf(stderr, "test-hooks: view child %s\n", G_OBJECT_TYPE_NAME(child));
                  },
                  nullptr);
              return G_SOURCE_REMOVE;
            },
            handed_to_glib(std::make_unique<GRef<WebKitWebView>>(GRef<WebKitWebView>::ref(view))),
            &destroy_handed<GRef<WebKitWebView>>);
        // FALSE leaves the request unhandled, so emission goes on to the engine's handler and the
        // prompt still appears.
        return FALSE;
      }),
      nullptr);
}

const char* system_config() { return variable("PLATFORM_TEST_SYSCONFDIR"); }

const char* trust_store() { return variable("PLATFORM_TEST_TRUST_STORE"); }

const char* tls_certificate() { return variable("PLATFORM_TEST_TLS_CERT"); }

// Prints the label's text and the button's centre in root coordinates, a point a test can click.
// Prints nothing while the strip is unmapped or its toplevel has no window, because there is no
// screen position to give then.
void print_origin_strip(GtkWidget* strip, GtkWidget* label, GtkWidget* button) {
  if (!gtk_widget_get_mapped(strip)) return;
  GtkWidget* toplevel = gtk_widget_get_toplevel(button);
  GdkWindow* window = gtk_widget_get_window(toplevel);
  GtkAllocation allocation;
  gtk_widget_get_allocation(button, &allocation);
  int x = 0, y = 0, origin_x = 0, origin_y = 0;
  if (!window || !gtk_widget_translate_coordinates(button, toplevel, allocation.width / 2,
                                                   allocation.height / 2, &x, &y)) {
    return;
  }
  // For an 80 by 30 button the point translated is 40, 15. If that lands at 200, 50 in the
  // toplevel and the window's origin is 100, 60, the line says 300 110.
  gdk_window_get_origin(window, &origin_x, &origin_y);
  std::fprintf(stderr, "test-hooks: origin strip shown %s at %d %d\n",
               gtk_label_get_text(GTK_LABEL(label)), origin_x + x, origin_y + y);
}

// Reports the strip again whenever its button is laid out or its text changes, so one appearance
// can print several lines and the latest holds the current position.
void origin_strip(GtkWidget* strip, GtkWidget* label, GtkWidget* button) {
  struct Parts {
    GtkWidget *strip, *label, *button;
  };
  // The parts live as long as the strip, which holds the other two.
  Parts* parts = &attach_owned<Parts>(strip, "test-hooks-strip", Parts{strip, label, button});
  // The class handler of size-allocate runs before connected ones, so the allocation read here is
  // already the new one.
  g_signal_connect(button, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle*, Parts* p) {
                     print_origin_strip(p->strip, p->label, p->button);
                   }),
                   parts);
  g_signal_connect(label, "notify::label", G_CALLBACK(+[](GObject*, GParamSpec*, Parts* p) {
                     print_origin_strip(p->strip, p->label, p->button);
                   }),
                   parts);
  g_signal_connect(strip, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     std::fprintf(stderr, "test-hooks: origin strip hidden\n");
                   }),
                   nullptr);
}

// The centre of `widget` in root coordinates, when it is laid out in a shown window.
bool root_centre(GtkWidget* widget, int& x, int& y) {
  // Same steps as in print_origin_strip, but the result goes to the caller. When this returns
  // false, x and y hold nothing to rely on.
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  GdkWindow* window = gtk_widget_get_window(toplevel);
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  int origin_x = 0, origin_y = 0;
  if (!window || !gtk_widget_translate_coordinates(widget, toplevel, allocation.width / 2,
                                                   allocation.height / 2, &x, &y)) {
    return false;
  }
  gdk_window_get_origin(window, &origin_x, &origin_y);
  x += origin_x;
  y += origin_y;
  return true;
}

// Shared by the three handlers of one bar and owned by the bar. The name is copied, so the
// caller's string may go away after the call.
struct BarParts {
  GtkWidget *bar, *label;
  std::string name;
};

// Builds one line per report: the bar's name and text, then each button's label and centre. A bar
// saying "Share?" with the button "Allow" centred at 412, 96 ends in "shown Share? | Allow 412
// 96".
void print_bar(const BarParts& parts) {
  if (!gtk_widget_get_mapped(parts.bar)) return;
  std::string line =
      "test-hooks: bar " + parts.name + " shown " + gtk_label_get_text(GTK_LABEL(parts.label));
  GtkWidget* actions = gtk_info_bar_get_action_area(GTK_INFO_BAR(parts.bar));
  GUniquePtr<GList> buttons(gtk_container_get_children(GTK_CONTAINER(actions)));
  for (GList* item = buttons.get(); item; item = item->next) {
    auto* button = GTK_WIDGET(item->data);
    int x = 0, y = 0;
    // Children of the action area that are not buttons, or that have no place on the screen yet,
    // are left out of the line.
    if (!GTK_IS_BUTTON(button) || !root_centre(button, x, y)) continue;
    line += std::string(" | ") + gtk_button_get_label(GTK_BUTTON(button)) + " " +
            std::to_string(x) + " " + std::to_string(y);
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

void bar(GtkWidget* bar, GtkWidget* label, const char* name) {
  BarParts* parts = &attach_owned<BarParts>(bar, "test-hooks-bar", BarParts{bar, label, name});
  // Listening on the bar rather than on a button is enough: its class handler has placed the
  // children by the time this runs, so the button centres are current.
  g_signal_connect(bar, "size-allocate",
                   G_CALLBACK(+[](GtkWidget*, GdkRectangle*, BarParts* p) { print_bar(*p); }),
                   parts);
  g_signal_connect(label, "notify::label",
                   G_CALLBACK(+[](GObject*, GParamSpec*, BarParts* p) { print_bar(*p); }), parts);
  g_signal_connect(bar, "unmap", G_CALLBACK(+[](GtkWidget*, BarParts* p) {
                     std::fprintf(stderr, "test-hooks: bar %s hidden\n", p->name.c_str());
                   }),
                   parts);
}

// Three answers: -1 when the variable is unset or empty, 1 for exactly "1", and 0 for other text
// such as "0" or "yes". The caller can thus tell "not set" from "off".
int touchscreen_switch() {
  const char* value = variable("PLATFORM_TEST_TOUCHSCREEN");
  if (!value) return -1;
  return std::string_view(value) == "1" ? 1 : 0;
}

// Two answers here, unlike touchscreen_switch: unset counts the same as any text other than "1".
bool engine_touch_pointers_switch() {
  const char* value = variable("PLATFORM_TEST_ENGINE_TOUCH_POINTERS");
  return value && std::string_view(value) == "1";
}

// The cover's map and unmap give the shown and hidden lines. Text changes are printed whether or
// not the cover is mapped, unlike those of the strip and the bar, so a message set beforehand is
// reported too.
void start_view(GtkWidget* cover, GtkLabel* line) {
  g_signal_connect(cover, "map", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     std::fprintf(stderr, "test-hooks: start view shown\n");
                   }),
                   nullptr);
  g_signal_connect(cover, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     std::fprintf(stderr, "test-hooks: start view hidden\n");
                   }),
                   nullptr);
  g_signal_connect(line, "notify::label", G_CALLBACK(+[](GObject* label, GParamSpec*, gpointer) {
                     std::fprintf(stderr, "test-hooks: start view says %s\n",
                                  gtk_label_get_text(GTK_LABEL(label)));
                   }),
                   nullptr);
}

// Filled by position, so the order has to follow the one Switches expects. Several entries share a
// type, such as system_config, trust_store and tls_certificate, and the compiler would accept two
// of them swapped.
constexpr Switches kSwitches{proxy_and_certificate,
                             probe_script,
                             sign_in_prompts,
                             system_config,
                             origin_strip,
                             PLATFORM_TEST_PAGE_EXTENSION_DIR,
                             bar,
                             PLATFORM_TEST_LOCALE_DIR,
                             play_input_from_fifo,
                             touchscreen_switch,
                             engine_touch_pointers_switch,
                             trust_store,
                             start_view,
                             tls_certificate};

// Linked as an object file, never from an archive, so this runs in every program that has it.
[[maybe_unused]] const bool installed = (install(kSwitches), true);

}  // namespace

}  // namespace platform::test_hooks
