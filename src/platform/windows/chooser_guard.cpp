#include "platform/windows/chooser_guard.h"

#include <cstdio>
#include <optional>

#include "platform/gobject_signal.h"
#include "platform/windows/guard_state.h"

namespace platform {

namespace {

// Whether the chooser asked for now may open, taking the report it rests on: a chooser comes
// after the click or press that led to it and its report, on the same connection, and the
// next chooser needs a report of its own.
bool chooser_allowed(WebKitWebView* webview, const char* what) {
  GuardState* state = GuardState::of(webview);
  if (!state) return false;
  const std::optional<GuardState::EventDocument> source = std::move(state->event_document);
  state->event_document.reset();
  if (source && source->admitted) return true;
  std::fprintf(
      stderr, "refused a %s chooser asked for by %s\n", what,
      source ? ("a document of " + source->origin).c_str() : "no document that was clicked");
  std::fflush(stderr);
  return false;
}

}  // namespace

void guard_choosers(WebKitWebView* webview) {
  connect<gboolean(WebKitWebView*, WebKitFileChooserRequest*)>(
      webview, "run-file-chooser",
      [](WebKitWebView* view, WebKitFileChooserRequest* request) -> gboolean {
        if (chooser_allowed(view, "file")) return FALSE;
        webkit_file_chooser_request_cancel(request);
        return TRUE;
      });
  connect<gboolean(WebKitWebView*, WebKitColorChooserRequest*)>(
      webview, "run-color-chooser",
      [](WebKitWebView* view, WebKitColorChooserRequest* request) -> gboolean {
        if (chooser_allowed(view, "colour")) return FALSE;
        webkit_color_chooser_request_cancel(request);
        return TRUE;
      });
}

}  // namespace platform
