// Listeners of documents that have gone are dropped when the window commits a new load, not
// only when an event is next emitted to them: a page that listens for an event that never
// comes and then reloads would otherwise leave its listeners behind for good.
#include <set>
#include <string>

#include "platform/channel/view_channel.h"
#include "platform/core/event_hub.h"

namespace platform {

void EventHub::forget_gone_documents(std::string_view window_label, WebKitWebView* view) {
  std::set<std::string> documents;
  for (const Listener& l : *listeners_) {
    if (l.window == window_label) documents.insert(l.document);
  }
  for (const std::string& document : documents) {
    // A delivery of no handlers: the page only answers whether it is still this document.
    deliver(&deliver_to_document, view, std::string(window_label), document, {}, "", "null");
  }
}

}  // namespace platform
