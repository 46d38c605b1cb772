/*
 * Forwards each hook call through one shared pointer to a table of switches, and falls back to a
 * neutral answer while that pointer is null. Installing a table has to come before the calls it
 * should affect, since nothing is replayed.
 */
#include "platform/testing/test_hooks.h"

namespace platform::test_hooks {
namespace {

// Constant-initialized, so it is null before any installer runs, whatever the order in which
// the program's static objects start.
const Switches* installed = nullptr;

}  // namespace

// Keeps the address, not a copy: `switches` must outlive every later hook call. A second call
// replaces the first table.
void install(const Switches& switches) { installed = &switches; }

base::Result<void> apply_to_context(WebKitWebContext* context, WebKitWebsiteDataManager* manager) {
  // Without a table this is success, so callers need no special case. With one, the function
  // pointer is called unchecked and must be set.
  if (!installed) return {};
  return installed->apply_to_context(context, manager);
}

base::Result<void> apply_to_window(WebKitUserContentManager* content_manager) {
  if (!installed) return {};
  return installed->apply_to_window(content_manager);
}

void report_sign_in_prompts(WebKitWebView* webview) {
  if (installed) installed->report_sign_in_prompts(webview);
}

const char* system_config_dir() { return installed ? installed->system_config_dir() : nullptr; }

void report_origin_strip(GtkWidget* strip, GtkWidget* label, GtkWidget* button) {
  if (installed) installed->report_origin_strip(strip, label, button);
}

void report_bar(GtkWidget* bar, GtkWidget* label, const char* name) {
  if (installed) installed->report_bar(bar, label, name);
}

// A plain field of the table, read without a call, unlike system_config_dir().
const char* page_extension_dir() { return installed ? installed->page_extension_dir : nullptr; }

const char* locale_dir() { return installed ? installed->locale_dir : nullptr; }
void play_input(WebKitWebView* webview) {
  if (installed) installed->play_input(webview);
}

// -1 keeps "no answer" apart from 0, which says there is no touchscreen; testing the result as a
// boolean would confuse -1 with 1.
int touchscreen() { return installed ? installed->touchscreen() : -1; }

bool engine_makes_touch_pointers() { return installed && installed->engine_makes_touch_pointers(); }
void report_start_view(GtkWidget* cover, GtkLabel* line) {
  if (installed) installed->report_start_view(cover, line);
}

const char* trust_store_file() { return installed ? installed->trust_store_file() : nullptr; }

const char* tls_certificate_file() {
  return installed ? installed->tls_certificate_file() : nullptr;
}

}  // namespace platform::test_hooks
