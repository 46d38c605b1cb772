#include "page/frame_downloads.h"

#include <memory>
#include <string>

#include "page/frame_reports.h"
#include "url/url.h"

namespace page {

namespace {

// The guards' world has its own navigation object for the document; its listener is the
// first, and what the page's listeners do cannot undo a cancelled navigation. `foreign` is
// fixed when the document gets its window: a document keeps its origin.
constexpr const char* kGuard = R"js("use strict";
(function (foreign) {
  const navigation = self.navigation;
  if (!navigation) return;
  const activation = navigator.userActivation;
  const isActive = Object.getOwnPropertyDescriptor(UserActivation.prototype, "isActive").get;
  const downloadRequest =
      Object.getOwnPropertyDescriptor(NavigateEvent.prototype, "downloadRequest").get;
  const cancel = Event.prototype.preventDefault;
  const apply = Reflect.apply;
  navigation.addEventListener("navigate", (event) => {
    if (apply(downloadRequest, event, []) === null) return;
    if (foreign || !apply(isActive, activation, [])) apply(cancel, event, []);
  });
}))js";

}  // namespace

void guard_link_downloads(WebKitWebPage* page, WebKitFrame* frame) {
  bool foreign = false;
  if (!webkit_frame_is_main_frame(frame)) {
    const char* top = webkit_web_page_get_uri(page);
    auto parsed = url::parse(top ? top : "");
    const std::string origin = document_origin(frame);
    foreign = !parsed || origin == "null" || origin != parsed->origin();
  }
  std::unique_ptr<JSCContext, decltype(&g_object_unref)> context(
      webkit_frame_get_js_context_for_script_world(frame, guard_world()), &g_object_unref);
  if (!context) return;
  std::unique_ptr<JSCValue, decltype(&g_object_unref)> install(
      jsc_context_evaluate(context.get(), kGuard, -1), &g_object_unref);
  if (!install || !jsc_value_is_function(install.get())) return;
  g_object_unref(
      jsc_value_function_call(install.get(), G_TYPE_BOOLEAN, foreign ? TRUE : FALSE, G_TYPE_NONE));
}

}  // namespace page
