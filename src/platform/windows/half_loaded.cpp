/*
 * Watches a web view for resources of the page's own origin that end in a network error, then
 * either reloads the page after a growing wait or shows a bar that offers the reload. One object,
 * shared by the signal closures, holds the state: a commit clears it, the first failure marks the
 * document, and input before or during the wait turns the timed reload into the offer. The wait
 * itself outlives a commit, so repeated failures space the reloads out, and a load that finishes
 * with no failure resets it.
 */
#include "platform/windows/half_loaded.h"

#include <glib/gi18n.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/gobject_signal.h"
#include "platform/windows/load_failure.h"
#include "platform/windows/top_navigation_guard.h"
#include "platform/windows/window_bar.h"
#include "policy/document.h"

namespace platform {
namespace {

constexpr std::chrono::seconds kLongestWait{60};

class HalfLoaded {
 public:
  HalfLoaded(WebKitWebView* view, GtkWidget* bar) : view_(view), bar_(bar) {}
  HalfLoaded(const HalfLoaded&) = delete;
  HalfLoaded& operator=(const HalfLoaded&) = delete;
  ~HalfLoaded() { stop(); }

  // Runs at the view's "destroy" and again from the destructor, so it must bear being called
  // twice. The timer holds a bare pointer to this object and has to go first; the flag then keeps
  // a late resource failure from starting another.
  void stop() {
    if (timer_ != 0) g_source_remove(timer_);
    timer_ = 0;
    stopped_ = true;
  }

  void bar_gone() { bar_ = nullptr; }

  // Input and failures belong to one document, so both flags start anew here and not when a load
  // starts, while the old document can still be used. The wait is left as it is.
  void committed() {
    had_input_ = false;
    half_loaded_ = false;
    if (timer_ != 0) g_source_remove(timer_);
    timer_ = 0;
    if (bar_) gtk_widget_hide(bar_);
  }

  void finished() {
    if (!half_loaded_) wait_ = kHalfLoadedFirstWait;  // whole: the waits start over
  }

  void input() {
    had_input_ = true;
    // Used since it was found half-loaded: the user decides from now on.
    if (half_loaded_ && timer_ != 0) {
      g_source_remove(timer_);
      timer_ = 0;
      offer();
    }
  }

  // A resource of the page's own origin ended in a network error.
  void resource_failed(const std::string& uri, const GError* error) {
    if (stopped_ || half_loaded_) return;
    // A cancellation also yields a cause (kSlow), so it needs the test of its own below.
    const auto cause = failure_before_response(error);
    if (!cause || is_cancellation(error)) return;  // stopped by the page, or not the network's
    half_loaded_ = true;
    std::fprintf(stderr, "part of the page did not load: %s (%s)\n", uri.c_str(), error->message);
    std::fflush(stderr);
    if (had_input_) {
      offer();
    } else {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait_).count();
      timer_ = g_timeout_add(static_cast<guint>(ms), &HalfLoaded::on_timer, this);
      // Doubled for the next failure, not this one: 2, 4, 8, 16, 32, then 60 s, as 64 is cut to
      // the limit.
      wait_ = std::min(wait_ * 2, std::chrono::duration_cast<std::chrono::seconds>(kLongestWait));
    }
  }

 private:
  static gboolean on_timer(gpointer data) {
    auto* self = static_cast<HalfLoaded*>(data);
    // Returning G_SOURCE_REMOVE ends the source, so its id is cleared first; otherwise a later
    // commit or stop would remove an id that no longer exists.
    self->timer_ = 0;
    std::fprintf(stderr, "loading %s again, which nobody has used yet\n",
                 webkit_web_view_get_uri(self->view_));
    std::fflush(stderr);
    // A reload while the network is still down fails as a whole and brings the program's page,
    // which tries again until the network works.
    reload_own(self->view_);
    return G_SOURCE_REMOVE;
  }

  void offer() {
    std::fprintf(stderr, "offering to load %s again\n", webkit_web_view_get_uri(view_));
    std::fflush(stderr);
    if (bar_) gtk_widget_show(bar_);
  }

  WebKitWebView* view_;  // not owned: this object lives in closures of the view
  GtkWidget* bar_;
  guint timer_ = 0;
  std::chrono::seconds wait_ = kHalfLoadedFirstWait;
  bool had_input_ = false;
  // Set by the first failure and kept until the next commit, so further failures of the same
  // document start no second timer.
  bool half_loaded_ = false;
  bool stopped_ = false;
};

}  // namespace

GtkWidget* reload_half_loaded_pages(WebKitWebView* view, GtkWidget* content) {
  GtkWidget* bar = new_info_bar(GTK_MESSAGE_WARNING);
  GtkWidget* label = gtk_label_new(_("Part of the whiteboard did not load."));
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  gtk_info_bar_add_button(GTK_INFO_BAR(bar), _("_Reload"), GTK_RESPONSE_OK);
  gtk_widget_show(label);
  // A show-all on the window skips the bar and its children, which is why the label is shown by
  // itself above.
  gtk_widget_set_no_show_all(bar, TRUE);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), content, TRUE, TRUE, 0);

  auto watch = std::make_shared<HalfLoaded>(view, bar);
  connect<void(GtkInfoBar*, int)>(bar, "response", [view](GtkInfoBar* b, int) {
    gtk_widget_hide(GTK_WIDGET(b));
    // The page's beforeunload asks first; the engine runs it for a reload.
    reload_own(view);
    gtk_widget_grab_focus(GTK_WIDGET(view));
  });
  connect<void(WebKitWebView*, WebKitLoadEvent)>(view, "load-changed",
                                                 [watch](WebKitWebView*, WebKitLoadEvent event) {
                                                   if (event == WEBKIT_LOAD_COMMITTED)
                                                     watch->committed();
                                                   if (event == WEBKIT_LOAD_FINISHED)
                                                     watch->finished();
                                                 });
  connect<void(WebKitWebView*, WebKitWebResource*, WebKitURIRequest*)>(
      view, "resource-load-started",
      [watch](WebKitWebView* v, WebKitWebResource* resource, WebKitURIRequest* request) {
        // A failure of the document itself is no partial load.
        if (resource == webkit_web_view_get_main_resource(v)) return;
        const char* page = webkit_web_view_get_uri(v);
        // Opaque origins all serialize to "null" and would compare equal, so they are ruled out by
        // name.
        const char* uri = webkit_uri_request_get_uri(request);
        // Only the page's own: a foreign resource is the page's business, not its loading.
        if (!page || !uri || policy::origin_of(uri) != policy::origin_of(page) ||
            policy::origin_of(uri) == "null")
          return;
        // Weak, so that a resource that outlives the view does not keep the watcher alive.
        std::weak_ptr<HalfLoaded> alive = watch;
        connect<void(WebKitWebResource*, GError*)>(
            resource, "failed", [alive, address = std::string(uri)](WebKitWebResource*, GError* e) {
              if (auto self = alive.lock()) self->resource_failed(address, e);
            });
      });
  for (const char* signal : {"button-press-event", "key-press-event", "touch-event"}) {
    connect<gboolean(GtkWidget*, GdkEvent*)>(view, signal, [watch](GtkWidget*, GdkEvent*) {
      watch->input();
      // FALSE lets the event go on to the page.
      return FALSE;
    });
  }
  connect<void(GtkWidget*)>(view, "destroy", [watch](GtkWidget*) { watch->stop(); });
  // The bar may be destroyed while the view still sends signals; with the pointer cleared, a
  // commit or an offer leaves it alone.
  connect<void(GtkWidget*)>(bar, "destroy", [watch](GtkWidget*) { watch->bar_gone(); });
  return box;
}

}  // namespace platform
