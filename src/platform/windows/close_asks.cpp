#include "platform/windows/close_asks.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/gobject_ptr.h"
#include "platform/gobject_signal.h"
#include "platform/windows/guard_state.h"

namespace platform {

namespace {

struct CloseRequest {
  bool asked = false;
  // How many leave-page questions had been answered when the page was asked: one more since
  // means the user chose to stay (leaving would have closed the window).
  std::uint64_t answered_before = 0;
};

}  // namespace

void ask_page_before_close(GtkWindow* window, WebKitWebView* view, std::function<bool()> ending) {
  auto request = std::make_shared<CloseRequest>();
  connect<gboolean(GtkWidget*, GdkEvent*)>(
      window, "delete-event",
      [request, view, ending = std::move(ending)](GtkWidget*, GdkEvent*) -> gboolean {
        if (ending()) return FALSE;
        GuardState* state = GuardState::of(view);
        if (!state) return FALSE;
        if (state->leave_questions_open > 0) return FALSE;  // closed again while it asks
        if (request->asked && state->leave_questions_answered == request->answered_before) {
          // The page has not answered the first close (a page that hangs, or one that keeps
          // its process busy): the second one does not wait for it.
          std::fprintf(stderr, "closed again before the page answered: closing\n");
          std::fflush(stderr);
          return FALSE;
        }
        request->asked = true;
        request->answered_before = state->leave_questions_answered;
        // The engine runs beforeunload; "close" follows unless the user stays.
        webkit_web_view_try_close(view);
        return TRUE;
      });
  connect<void(WebKitWebView*)>(
      view, "close", [window](WebKitWebView*) { gtk_widget_destroy(GTK_WIDGET(window)); });
}

}  // namespace platform
