// Connecting C++ callables to GObject signals. The callable is handed to the closure, whose
// destroy-notify frees it, so it lives exactly as long as the connection.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

#include "platform/gobject_ptr.h"

namespace platform {

namespace detail {
template <typename F, typename Signature>
struct SignalTrampoline;

template <typename F, typename R, typename... Args>
struct SignalTrampoline<F, R(Args...)> {
  static R call(Args... args, gpointer data) { return (*static_cast<F*>(data))(args...); }
  static void destroy(gpointer data, GClosure*) { destroy_handed<F>(data); }
};
}  // namespace detail

// connect<gboolean(GtkWidget*, GdkEvent*)>(widget, "event", [](GtkWidget*, GdkEvent*) {...});
// The signature lists the signal's parameters without the trailing user-data pointer.
template <typename Signature, typename F>
gulong connect(gpointer instance, const char* signal, F callable,
               GConnectFlags flags = GConnectFlags(0)) {
  using Trampoline = detail::SignalTrampoline<F, Signature>;
  return g_signal_connect_data(instance, signal, G_CALLBACK(&Trampoline::call),
                               handed_to_glib(std::make_unique<F>(std::move(callable))),
                               &Trampoline::destroy, flags);
}

}  // namespace platform
