#include "platform/channel/event_hub.h"

#include <algorithm>
#include <map>
#include <span>
#include <utility>

#include "platform/gobject_ptr.h"

namespace platform::embedded {
extern const std::span<const std::uint8_t> event_delivery_js;
}

namespace platform {

namespace {

std::string_view delivery_function() {
  const auto& bytes = embedded::event_delivery_js;
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

EventHub::EventHub() : listeners_(std::make_shared<Listeners>()) {}

void EventHub::listen(std::string window_label, std::string document, std::string event,
                      std::uint64_t handler) {
  listeners_->push_back({std::move(window_label), std::move(document), std::move(event), handler});
}

void EventHub::unlisten(std::string_view window_label, std::string_view document,
                        std::string_view event, std::uint64_t handler) {
  std::erase_if(*listeners_, [&](const Listener& l) {
    return l.window == window_label && l.document == document && l.event == event &&
           l.handler == handler;
  });
}

base::Result<void> EventHub::emit(std::string_view event, std::string_view payload_json,
                                  const ViewLookup& view_of) {
  // One evaluation per listening document, carrying all of its handler ids.
  std::map<std::pair<std::string, std::string>, std::vector<std::uint64_t>> documents;
  for (const Listener& l : *listeners_) {
    if (l.event == event) documents[{l.window, l.document}].push_back(l.handler);
  }

  for (auto& [key, handlers] : documents) {
    const auto& [window, document] = key;
    WebKitWebView* view = view_of(window);
    if (!view) {
      std::erase_if(*listeners_, [&](const Listener& l) { return l.window == window; });
      continue;
    }
    // The payload goes as JSON text inside a string, for the page to parse: pasted into the
    // script as an object literal, a "__proto__" key would set the prototype instead of
    // arriving as a key. Parsed there, its keys keep the order of the text.
    const nlohmann::ordered_json args = {document, handlers, event, payload_json};
    deliver(view, window, document, args);
  }
  return {};
}

void EventHub::deliver(WebKitWebView* view, std::string window_label, std::string document,
                       const nlohmann::ordered_json& args) {
  std::string script(delivery_function());
  script += '(';
  script += args.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  script += ')';

  struct Pending {
    std::weak_ptr<Listeners> listeners;
    std::string window;
    std::string document;
  };
  auto* pending = new Pending{listeners_, std::move(window_label), std::move(document)};
  webkit_web_view_evaluate_javascript(
      view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GErrorPtr error;
        auto value = GRef<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(
            WEBKIT_WEB_VIEW(source), result, GErrorOut(error)));
        // The script runs in whatever document is current by then: an error counts as "not the
        // same document" (the page navigated or its process went), and a document that
        // registered after a commit answers true and keeps its listeners.
        if (value && jsc_value_to_boolean(value.get())) return;
        if (auto listeners = pending->listeners.lock()) {
          std::erase_if(*listeners, [&](const Listener& l) {
            return l.window == pending->window && l.document == pending->document;
          });
        }
      },
      pending);
}

}  // namespace platform
