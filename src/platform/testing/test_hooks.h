// Internal to the layer: switches that only test builds have. The layer calls the hook points
// below in every build; they do nothing unless the test-switch library (test_hooks.cpp, linked
// into test builds alone) has installed its switches as the program started.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include "base/result.h"

namespace platform::test_hooks {

struct Switches {
  // PLATFORM_TEST_PROXY ("http://127.0.0.1:PORT"): all web traffic through that HTTP proxy.
  // PLATFORM_TEST_TLS_CERT (a PEM file): its certificate is trusted for each of its DNS names
  // and IP addresses.
  base::Result<void> (*apply_to_context)(WebKitWebContext* context,
                                         WebKitWebsiteDataManager* manager);
  // PLATFORM_TEST_INIT_SCRIPT (a JS file): added to every window as a document-start script of
  // all frames, after the layer's own scripts.
  base::Result<void> (*apply_to_window)(WebKitUserContentManager* content_manager);
  // Writes "test-hooks: view child <type>" to stderr for each child widget of the view once an
  // authentication challenge has gone on to the engine's own prompt.
  void (*report_sign_in_prompts)(WebKitWebView* webview);
  // PLATFORM_TEST_SYSCONFDIR (a directory): read instead of /etc; null when unset.
  const char* (*system_config_dir)();
  // Writes "test-hooks: origin strip shown <label> at <x> <y>" to stderr, with the centre of
  // the strip's button in root coordinates, whenever the shown strip is laid out, and
  // "test-hooks: origin strip hidden" when it goes.
  void (*report_origin_strip)(GtkWidget* strip, GtkWidget* label, GtkWidget* button);
  // The build tree's folder of the page side's module, which every program of the tree loads
  // wherever its executable lies.
  const char* page_extension_dir;
  // Writes "test-hooks: bar <name> shown <text> | <button> <x> <y> | ..." to stderr, with the
  // centre of each button in root coordinates, whenever the shown bar is laid out or its text
  // changes, and "test-hooks: bar <name> hidden" when it goes.
  void (*report_bar)(GtkWidget* bar, GtkWidget* label, const char* name);
  // The build tree's folder of message catalogs, for a test's program that lies elsewhere.
  const char* locale_dir;
  // PLATFORM_TEST_INPUT (a FIFO): lines written to it are played into the view as the GDK
  // touch, pen and eraser events of devices the machine does not have (test_input.cpp).
  void (*play_input)(WebKitWebView* webview);
  // PLATFORM_TEST_TOUCHSCREEN ("1" or "0"): whether the seat counts as having a touchscreen;
  // -1 when unset.
  int (*touchscreen)();
  // PLATFORM_TEST_ENGINE_TOUCH_POINTERS=1: the engine is taken to make pointer events of
  // touches itself, whatever its version.
  bool (*engine_makes_touch_pointers)();
  // PLATFORM_TEST_TRUST_STORE (a PEM bundle): read instead of the system's trust store when
  // the layer looks at it again after a certificate failure; null when unset.
  const char* (*trust_store_file)();
  // Writes "test-hooks: start view shown", "test-hooks: start view says <line>" and
  // "test-hooks: start view hidden" to stderr as the window's start view comes, speaks and goes.
  void (*report_start_view)(GtkWidget* cover, GtkLabel* line);
  // PLATFORM_TEST_TLS_CERT, for the layer's own fetches outside the engine; null when unset.
  const char* (*tls_certificate_file)();
};

// Called once, before main, by the test-switch library.
void install(const Switches& switches);

// The installed switch, or nothing at all.
base::Result<void> apply_to_context(WebKitWebContext* context, WebKitWebsiteDataManager* manager);
base::Result<void> apply_to_window(WebKitUserContentManager* content_manager);

void report_sign_in_prompts(WebKitWebView* webview);
void report_origin_strip(GtkWidget* strip, GtkWidget* label, GtkWidget* button);
void report_bar(GtkWidget* bar, GtkWidget* label, const char* name);

// The directory that stands in for /etc, or null.
const char* system_config_dir();

void report_start_view(GtkWidget* cover, GtkLabel* line);

// The bundle that stands in for the system's trusted authorities, or null.
const char* trust_store_file();

// The certificate a test build trusts besides the system's authorities, or null.
const char* tls_certificate_file();

// The build tree's module folder in a test build; null otherwise.
const char* page_extension_dir();

// The build tree's catalog folder in a test build; null otherwise.
const char* locale_dir();
void play_input(WebKitWebView* webview);
// -1 unless a test build says whether the seat has a touchscreen.
int touchscreen();
bool engine_makes_touch_pointers();

}  // namespace platform::test_hooks
