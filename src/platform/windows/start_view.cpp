#include "platform/windows/start_view.h"

#include <glib/gi18n.h>

#include <memory>

#include "platform/gobject_ptr.h"
#include "platform/gobject_signal.h"
#include "platform/testing/test_hooks.h"
#include "url/url.h"

namespace platform {
namespace {

constexpr char kCss[] =
    ".start-view { background: #f4f5f7; color: #1f2933; }"
    ".start-view .name { font-size: 2em; font-weight: bold; }"
    ".start-view .line { color: #52606d; font-size: 1.2em; }";

class StartView {
 public:
  StartView(WebKitWebView* view, GtkWidget* cover, GtkLabel* line)
      : view_(GRef<WebKitWebView>::ref(view)), cover_(cover), line_(line) {
    handlers_[0] = connect<void(WebKitWebView*, WebKitLoadEvent)>(
        view, "load-changed", [this](WebKitWebView* v, WebKitLoadEvent event) {
          if (event == WEBKIT_LOAD_COMMITTED) wait_for_first_paint(v);
          // A page that paints nothing contentful is as shown as it will be once loaded.
          if (event == WEBKIT_LOAD_FINISHED) done();
        });
    handlers_[1] = connect<void(WebKitWebView*, WebKitWebResource*, WebKitURIRequest*)>(
        view, "resource-load-started",
        [this](WebKitWebView* v, WebKitWebResource* resource, WebKitURIRequest*) {
          if (resource != webkit_web_view_get_main_resource(v)) return;
          // Sent means connected: what is left is the server's answer.
          connect<void(WebKitWebResource*, WebKitURIRequest*, WebKitURIResponse*)>(
              resource, "sent-request",
              [alive = std::weak_ptr<StartView*>(self_)](WebKitWebResource*, WebKitURIRequest*,
                                                         WebKitURIResponse*) {
                auto self = alive.lock();
                if (!self || !*self) return;
                (*self)->sent_ = true;
                if ((*self)->explaining_) (*self)->explain();
              });
        });
  }
  // The window's first frame: the waits count from here.
  void window_shown() {
    if (started_ || finished_) return;
    started_ = true;
    show_timer_ =
        g_timeout_add(static_cast<guint>(kStartViewDelay.count()), &StartView::on_show, this);
    line_timer_ =
        g_timeout_add(static_cast<guint>(kStartViewExplains.count()), &StartView::on_explain, this);
  }

  StartView(const StartView&) = delete;
  StartView& operator=(const StartView&) = delete;
  // Freed with the overlay, after its children: the cover is gone by then.
  ~StartView() {
    *self_ = nullptr;
    cover_ = nullptr;
    done();
  }

 private:
  static gboolean on_show(gpointer data) {
    auto* self = static_cast<StartView*>(data);
    self->show_timer_ = 0;
    gtk_widget_show(self->cover_);
    return G_SOURCE_REMOVE;
  }

  static gboolean on_explain(gpointer data) {
    auto* self = static_cast<StartView*>(data);
    self->line_timer_ = 0;
    self->explaining_ = true;
    self->explain();
    return G_SOURCE_REMOVE;
  }

  // The engine shows nothing of a committed page before its first layout worth painting; the
  // page's own paint timing says when that was. Asked in a script world of the layer's own, so
  // the page's scripts can neither answer nor hold up the answer.
  void wait_for_first_paint(WebKitWebView* view) {
    static constexpr char kFirstPaint[] =
        "return await new Promise((resolve) => {"
        "  new PerformanceObserver(() => resolve(true))"
        "      .observe({type: 'paint', buffered: true});"
        "});";
    webkit_web_view_call_async_javascript_function(
        view, kFirstPaint, -1, nullptr, "platform-start-view", nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          auto alive = std::unique_ptr<std::weak_ptr<StartView*>>(
              static_cast<std::weak_ptr<StartView*>*>(data));
          (void)result;
          if (auto self = alive->lock(); self && *self) (*self)->done();
        },
        handed_to_glib(std::make_unique<std::weak_ptr<StartView*>>(self_)));
  }

  void explain() {
    const char* uri = webkit_web_view_get_uri(view_.get());
    auto parsed = url::parse(uri ? uri : "");
    const std::string host = parsed ? parsed->hostname() : std::string();
    GUniquePtr<char> text(sent_ ? g_strdup_printf(_("Waiting for %s to answer…"), host.c_str())
                                : g_strdup_printf(_("Connecting to %s…"), host.c_str()));
    gtk_label_set_text(line_, text.get());
  }

  void done() {
    finished_ = true;
    for (guint* timer : {&show_timer_, &line_timer_}) {
      if (*timer != 0) g_source_remove(*timer);
      *timer = 0;
    }
    for (gulong& handler : handlers_) {
      if (handler != 0) g_signal_handler_disconnect(view_.get(), handler);
      handler = 0;
    }
    if (cover_) gtk_widget_hide(cover_);
    // Once gone, gone: later loads keep the page they replace on screen until they paint.
    explaining_ = false;
  }

  // Handed to the engine's callbacks, which may come after this object is gone.
  std::shared_ptr<StartView*> self_ = std::make_shared<StartView*>(this);
  GRef<WebKitWebView> view_;
  GtkWidget* cover_;  // a child of the overlay that owns this object
  GtkLabel* line_;
  guint show_timer_ = 0;
  guint line_timer_ = 0;
  gulong handlers_[2] = {0, 0};
  bool sent_ = false;
  bool explaining_ = false;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace

GtkWidget* with_start_view(WebKitWebView* view, GtkWidget* content, const std::string& title) {
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), content);

  // A box, not an event box: a window of its own over the view would take the pointer's
  // crossings from it and lose the keys typed right after a click.
  GtkWidget* cover = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
  GtkWidget* name = gtk_label_new(title.c_str());
  GtkWidget* line = gtk_label_new("");
  gtk_box_pack_start(GTK_BOX(box), name, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), line, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(cover), box, TRUE, TRUE, 0);

  auto css = GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), kCss, -1, nullptr);
  for (GtkWidget* widget : {cover, name, line}) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                   GTK_STYLE_PROVIDER(css.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_style_context_add_class(gtk_widget_get_style_context(cover), "start-view");
  gtk_style_context_add_class(gtk_widget_get_style_context(name), "name");
  gtk_style_context_add_class(gtk_widget_get_style_context(line), "line");

  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), cover);
  // It only covers: a click or a touch meant for the page, which may already run under it,
  // still reaches the page.
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), cover, TRUE);
  // Shown by its own timer, not with the window.
  gtk_widget_set_no_show_all(cover, TRUE);
  gtk_widget_show(box);
  gtk_widget_show(name);
  gtk_widget_show(line);
  auto& start =
      attach_owned<StartView>(overlay, "platform-start-view", view, cover, GTK_LABEL(line));
  connect<void(GtkWidget*)>(overlay, "map", [&start](GtkWidget*) { start.window_shown(); });
  test_hooks::report_start_view(cover, GTK_LABEL(line));
  return overlay;
}

}  // namespace platform
