#include "page/top_navigations.h"

#include <memory>
#include <string>

#include "page/frame_reports.h"
#include "protocol/channel.h"

namespace page {

namespace {

// The engine fires "navigate" at the top document's navigation object when that document or
// one of its origin starts a navigation of the top frame, before it asks the program about it;
// for a document of another origin it fires nothing, and so nothing is reported. The guards'
// world has its own navigation object and getters, which page script cannot reach.
constexpr const char* kReporter = R"js("use strict";
(function (report) {
  const navigation = self.navigation;
  if (!navigation) return;
  const get = (type, name) => Object.getOwnPropertyDescriptor(type.prototype, name).get;
  const destination = get(NavigateEvent, "destination");
  const downloadRequest = get(NavigateEvent, "downloadRequest");
  const sameDocument = get(NavigationDestination, "sameDocument");
  const url = get(NavigationDestination, "url");
  const apply = Reflect.apply;
  navigation.addEventListener("navigate", (event) => {
    // A download replaces nothing, and a move within the document loads nothing.
    if (apply(downloadRequest, event, []) !== null) return;
    const target = apply(destination, event, []);
    if (apply(sameDocument, target, [])) return;
    report(apply(url, target, []));
  });
}))js";

void report_navigation(const char* address, gpointer data) {
  auto* ref = static_cast<FrameRef*>(data);
  std::unique_ptr<WebKitWebPage, decltype(&g_object_unref)> page(
      static_cast<WebKitWebPage*>(g_weak_ref_get(&ref->page)), &g_object_unref);
  std::unique_ptr<WebKitFrame, decltype(&g_object_unref)> frame(
      static_cast<WebKitFrame*>(g_weak_ref_get(&ref->frame)), &g_object_unref);
  if (!page || !frame || !address) return;
  const std::string origin = document_origin(frame.get());
  send_report(page.get(), protocol::kGuardTopNavigation.name,
              g_variant_new("(ss)", origin.c_str(), address));
}

}  // namespace

void report_top_navigations(WebKitWebPage* page, WebKitFrame* frame) {
  if (!webkit_frame_is_main_frame(frame)) return;
  std::unique_ptr<JSCContext, decltype(&g_object_unref)> context(
      webkit_frame_get_js_context_for_script_world(frame, guard_world()), &g_object_unref);
  if (!context) return;
  std::unique_ptr<JSCValue, decltype(&g_object_unref)> install(
      jsc_context_evaluate(context.get(), kReporter, -1), &g_object_unref);
  std::unique_ptr<JSCValue, decltype(&g_object_unref)> report(
      jsc_value_new_function(context.get(), nullptr, G_CALLBACK(report_navigation),
                             new_frame_ref(page, frame), free_frame_ref, G_TYPE_NONE, 1,
                             G_TYPE_STRING),
      &g_object_unref);
  if (!install || !jsc_value_is_function(install.get())) return;
  g_object_unref(jsc_value_function_call(install.get(), JSC_TYPE_VALUE, report.get(), G_TYPE_NONE));
}

}  // namespace page
