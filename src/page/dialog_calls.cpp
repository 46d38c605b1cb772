#include "page/dialog_calls.h"

#include <memory>
#include <string>

#include "page/frame_reports.h"
#include "protocol/channel.h"

namespace page {

namespace {

// Runs in the page's own world, but before any of its scripts, so what it takes from the
// world (Reflect.apply, the engine's dialog functions) is still the engine's. Strict, so no
// function the page passes in (a message's toString) can climb to the wrapper's callers.
constexpr const char* kWrapper = R"js("use strict";
(function (report, end) {
  const apply = Reflect.apply;
  const defineProperty = Object.defineProperty;
  const self = window;
  for (const name of ["alert", "confirm", "prompt", "print"]) {
    const engine = self[name];
    if (typeof engine !== "function") continue;
    const wrapped = {
      [name](...args) {
        report();
        try {
          return apply(engine, self, args);
        } finally {
          end();
        }
      },
    }[name];
    defineProperty(self, name, {value: wrapped, writable: true, enumerable: true,
                                configurable: true});
  }
}))js";

struct Frame {
  std::unique_ptr<WebKitWebPage, decltype(&g_object_unref)> page;
  std::unique_ptr<WebKitFrame, decltype(&g_object_unref)> frame;
};

Frame frame_of(gpointer data) {
  auto* ref = static_cast<FrameRef*>(data);
  return {{static_cast<WebKitWebPage*>(g_weak_ref_get(&ref->page)), &g_object_unref},
          {static_cast<WebKitFrame*>(g_weak_ref_get(&ref->frame)), &g_object_unref}};
}

void report_dialog(gpointer data) {
  Frame frame = frame_of(data);
  if (!frame.page || !frame.frame) return;
  const std::string origin = document_origin(frame.frame.get());
  send_report(frame.page.get(), protocol::kGuardDialog.name,
              g_variant_new("(ts)", webkit_frame_get_id(frame.frame.get()), origin.c_str()));
}

void report_dialog_end(gpointer data) {
  Frame frame = frame_of(data);
  if (!frame.page || !frame.frame) return;
  send_report(frame.page.get(), protocol::kGuardDialogEnd.name,
              g_variant_new("(t)", webkit_frame_get_id(frame.frame.get())));
}

}  // namespace

void wrap_dialog_calls(WebKitWebPage* page, WebKitFrame* frame) {
  std::unique_ptr<JSCContext, decltype(&g_object_unref)> context(webkit_frame_get_js_context(frame),
                                                                 &g_object_unref);
  if (!context) return;
  std::unique_ptr<JSCValue, decltype(&g_object_unref)> install(
      jsc_context_evaluate(context.get(), kWrapper, -1), &g_object_unref);
  if (!install || !jsc_value_is_function(install.get())) return;
  auto native = [&](GCallback callback) {
    return std::unique_ptr<JSCValue, decltype(&g_object_unref)>(
        jsc_value_new_function(context.get(), nullptr, callback, new_frame_ref(page, frame),
                               free_frame_ref, G_TYPE_NONE, 0),
        &g_object_unref);
  };
  auto report = native(G_CALLBACK(report_dialog));
  auto end = native(G_CALLBACK(report_dialog_end));
  g_object_unref(jsc_value_function_call(install.get(), JSC_TYPE_VALUE, report.get(),
                                         JSC_TYPE_VALUE, end.get(), G_TYPE_NONE));
}

}  // namespace page
