// Internal to the layer: what a built application holds (AppState). The layer's own files
// (windows, the app-local scheme, the page interface, events) reach the application through this,
// without the application's face (app/app.h) that stands above them.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <memory>

#include "platform/core/event_hub.h"
#include "platform/core/invoke.h"
#include "platform/core/manifest.h"
#include "platform/core/network_proxy.h"
#include "platform/core/window_registry.h"
#include "platform/gobject_ptr.h"

namespace platform {

class App;
class ReadAhead;

struct AppState {
  AppState() = default;
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  ~AppState();

  Manifest manifest;
  CommandHandler handler;
  std::function<base::Result<void>(App&)> setup;
  bool setup_ran = false;
  ReadAhead* read_ahead = nullptr;
  NetworkProxy network_proxy;

  GRef<GtkApplication> gtk_app;
  // The status run() returns; written by an exit request on the main thread.
  std::shared_ptr<std::atomic<int>> exit_status = std::make_shared<std::atomic<int>>(0);
  // A termination signal has asked the loop to end; a second one ends it at once.
  bool ending_by_signal = false;
  // Handles given out point here; cleared when the application goes away, so a handle that
  // outlives it emits nothing.
  std::shared_ptr<AppState*> self = std::make_shared<AppState*>(this);
  AppHandle handle;

  WindowRegistry windows;
  // Shared by every window; made when the first window is built, which is also when the data
  // directory is created.
  GRef<WebKitWebContext> web_context;
  // Listeners that pages registered through the invoke channel.
  EventHub events;
};

}  // namespace platform
