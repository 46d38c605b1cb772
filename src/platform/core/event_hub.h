// Internal to the layer: the event listeners that pages registered, and delivery of emitted
// events to them.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace platform {

class EventHub {
 public:
  // Finds the web view of an open window by label; null when no such window is open.
  using ViewLookup = std::function<WebKitWebView*(std::string_view window_label)>;
  // Sends one document of a view's page the event for its handlers, the payload as JSON text;
  // `done` learns whether that document is still there (the channel's deliver_to_document).
  using Send = void (*)(WebKitWebView* view, const std::string& document,
                        const std::vector<std::uint64_t>& handlers, const std::string& event,
                        const std::string& payload_json, std::function<void(bool)> done);

  EventHub();

  // A handler of the document `document` in window `window_label` wants `event`. Documents are
  // named by the page side with a random id, so a later page load never receives events
  // meant for an earlier one.
  void listen(std::string window_label, std::string document, std::string event,
              std::uint64_t handler);
  void unlisten(std::string_view window_label, std::string_view document, std::string_view event,
                std::uint64_t handler);

  // Delivers `event` to every listening document. Listeners of closed windows are dropped at
  // once; those of documents that have gone (the page answers that it is another document) when
  // the page says so. `payload_json` is valid JSON text; each page receives it unchanged.
  base::Result<void> emit(std::string_view event, std::string_view payload_json,
                          const ViewLookup& view_of, Send send);

  // Asks the page of `view` which of the window's listening documents it still is, and drops
  // the listeners of the others: called when the window commits a new load.
  void forget_gone_documents(std::string_view window_label, WebKitWebView* view);

  std::size_t listener_count() const { return listeners_->size(); }

 private:
  struct Listener {
    std::string window;
    std::string document;
    std::string event;
    std::uint64_t handler;
  };
  using Listeners = std::vector<Listener>;

  // Sends the page of `view` the event for `document`'s `handlers` and drops the listeners of
  // `document` unless the page answers that it is still there.
  void deliver(Send send, WebKitWebView* view, std::string window_label, std::string document,
               const std::vector<std::uint64_t>& handlers, const std::string& event,
               const std::string& payload_json);

  // Shared with deliveries still in flight, which may drop stale documents when they finish.
  std::shared_ptr<Listeners> listeners_;
};

}  // namespace platform
