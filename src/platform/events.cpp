/*
 * Emits an event through the application's hub, supplying a label lookup that yields null for an
 * unknown window.
 */
#include "platform/events.h"

namespace platform {

Result<void> emit_to_pages(App::Impl& app, std::string_view event, const nlohmann::json& payload) {
  return app.events.emit(event, payload, [&app](std::string_view label) -> WebKitWebView* {
    const WindowEntry* entry = app.windows.find(label);
    return entry ? entry->webview.get() : nullptr;
  });
}

}  // namespace platform
