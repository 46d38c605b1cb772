// Listeners of documents that have gone are dropped when the window commits a new load, not
// only when an event is next emitted to them: a page that listens for an event that never
// comes and then reloads would otherwise leave its listeners behind for good.
#include <algorithm>
#include <memory>
#include <set>
#include <span>

#include "platform/event_hub.h"
#include "platform/gobject_ptr.h"

namespace platform::embedded {
extern const std::span<const std::uint8_t> event_delivery_js;
}

namespace platform {

void EventHub::forget_gone_documents(std::string_view window_label, WebKitWebView* view) {
  std::set<std::string> documents;
  for (const Listener& l : *listeners_) {
    if (l.window == window_label) documents.insert(l.document);
  }
  const auto& bytes = embedded::event_delivery_js;
  const std::string_view delivery(reinterpret_cast<const char*>(bytes.data()), bytes.size());

  for (const std::string& document : documents) {
    // A delivery of no handlers: the page only answers whether it is still this document.
    const nlohmann::ordered_json args = {document, nlohmann::ordered_json::array(), "", "null"};
    std::string script(delivery);
    script += '(';
    script += args.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    script += ')';

    struct Pending {
      std::weak_ptr<Listeners> listeners;
      std::string window;
      std::string document;
    };
    auto* pending = new Pending{listeners_, std::string(window_label), document};
    webkit_web_view_evaluate_javascript(
        view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
          GErrorPtr error;
          auto value = GRef<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(
              WEBKIT_WEB_VIEW(source), result, GErrorOut(error)));
          // The script runs in whatever document is current by then, so a document that
          // registered after the commit answers true and keeps its listeners.
          if (value && jsc_value_to_boolean(value.get())) return;
          if (auto listeners = pending->listeners.lock()) {
            std::erase_if(*listeners, [&](const Listener& l) {
              return l.window == pending->window && l.document == pending->document;
            });
          }
        },
        pending);
  }
}

}  // namespace platform
