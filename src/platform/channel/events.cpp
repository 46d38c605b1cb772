/*
 * Serialises a JSON value to text and passes it to the application's event hub, along with a
 * lookup from window label to web view and the delivery function.
 */
#include "platform/channel/events.h"

#include "platform/channel/view_channel.h"

namespace platform {

base::Result<void> emit_to_pages(AppState& app, std::string_view event,
                                 const nlohmann::ordered_json& payload) {
  // Invalid UTF-8 becomes U+FFFD here; with the default strict handler, dump would throw.
  return emit_json_to_pages(
      app, event, payload.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

base::Result<void> emit_json_to_pages(AppState& app, std::string_view event,
                                      std::string_view payload_json) {
  return app.events.emit(
      event, payload_json,
      [&app](std::string_view label) -> WebKitWebView* {
        const WindowEntry* entry = app.windows.find(label);
        return entry ? entry->webview.get() : nullptr;
      },
      &deliver_to_document);
}

}  // namespace platform
