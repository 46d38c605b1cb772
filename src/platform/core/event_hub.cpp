#include "platform/core/event_hub.h"

#include <algorithm>
#include <map>
#include <utility>

namespace platform {

EventHub::EventHub() : listeners_(std::make_shared<Listeners>()) {}

void EventHub::listen(std::string window_label, std::string document, std::string event,
                      std::uint64_t handler) {
  // A document asks again for the handlers it has when it is shown again (back from the
  // back/forward cache); one it still has is not added twice.
  for (const Listener& l : *listeners_) {
    if (l.window == window_label && l.document == document && l.event == event &&
        l.handler == handler) {
      return;
    }
  }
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
                                  const ViewLookup& view_of, Send send) {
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
    // The payload goes as the JSON text it came as, parsed by the page side: every key of it,
    // "__proto__" too, arrives as an own key, in the order of the text.
    deliver(send, view, window, document, handlers, std::string(event), std::string(payload_json));
  }
  return {};
}

void EventHub::deliver(Send send, WebKitWebView* view, std::string window_label,
                       std::string document, const std::vector<std::uint64_t>& handlers,
                       const std::string& event, const std::string& payload_json) {
  // The page answers for whatever document it shows by then: "gone" (or no answer: the page
  // navigated or its process went) drops the document's listeners, while a document that
  // registered after a commit answers that it is there and keeps them.
  send(view, document, handlers, event, payload_json,
       [listeners = std::weak_ptr<Listeners>(listeners_), window = std::move(window_label),
        document](bool present) {
         if (present) return;
         if (auto alive = listeners.lock()) {
           std::erase_if(*alive, [&](const Listener& l) {
             return l.window == window && l.document == document;
           });
         }
       });
}

}  // namespace platform
