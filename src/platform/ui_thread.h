// Work that a worker thread hands back to the UI thread.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <utility>

#include "platform/gobject_ptr.h"

namespace platform {

// Runs `run` on the UI thread, through its main loop (at once when called there).
inline void on_ui_thread(std::function<void()> run) {
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      handed_to_glib(std::make_unique<std::function<void()>>(std::move(run))),
      &destroy_handed<std::function<void()>>);
}

}  // namespace platform
