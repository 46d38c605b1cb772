#include "platform/windows/window.h"

#include <string>
#include <string_view>

#include "platform/channel/events.h"
#include "platform/channel/view_channel.h"
#include "platform/core/app_state.h"
#include "platform/core/assets.h"
#include "platform/dirs/paths.h"
#include "platform/gobject_signal.h"
#include "platform/readahead/readahead.h"
#include "platform/testing/test_hooks.h"
#include "platform/windows/chooser_guard.h"
#include "platform/windows/close_asks.h"
#include "platform/windows/context_menu.h"
#include "platform/windows/dialog_guard.h"
#include "platform/windows/download_guard.h"
#include "platform/windows/file_chooser.h"
#include "platform/windows/file_drop.h"
#include "platform/windows/foreign_origin_strip.h"
#include "platform/windows/guard_state.h"
#include "platform/windows/half_loaded.h"
#include "platform/windows/http_auth.h"
#include "platform/windows/load_retry.h"
#include "platform/windows/pen_input.h"
#include "platform/windows/reload_key.h"
#include "platform/windows/start_view.h"
#include "platform/windows/storage_bar.h"
#include "platform/windows/top_navigation_guard.h"
#include "platform/windows/touch_input.h"
#include "platform/windows/user_script.h"
#include "platform/windows/web_context.h"
#include "platform/windows/web_process_recovery.h"
#include "platform/windows/zoom.h"

OWNERSHIP_G_DELETER(WebKitFeatureList, webkit_feature_list_unref);

namespace platform {

namespace {

std::string address_of(const WebviewUrl& url) {
  if (const auto* external = std::get_if<ExternalUrl>(&url)) return external->url.href();
  std::string_view path = std::get<AppUrl>(url).path;
  if (path.starts_with('/')) path.remove_prefix(1);
  return std::string(kAppOrigin) + "/" + std::string(path);
}

void enable_feature(WebKitSettings* settings, std::string_view identifier) {
  GUniquePtr<WebKitFeatureList> features(webkit_settings_get_all_features());
  for (gsize i = 0; i < webkit_feature_list_get_length(features.get()); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features.get(), i);
    if (identifier == webkit_feature_get_identifier(feature)) {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
}

GRef<WebKitSettings> webview_settings() {
  auto settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings.get(), FALSE);
  webkit_settings_set_media_playback_requires_user_gesture(settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  enable_pen_angles(settings.get());
  // The navigation API lets the page side see which document starts a download by a link, in
  // a world of its own, before the engine starts it (src/page/frame_downloads.cpp).
  enable_feature(settings.get(), "NavigationAPI");
  return settings;
}

}  // namespace

WindowBuilder::WindowBuilder(AppCore& app, std::string label, WebviewUrl url)
    : app_(app), label_(std::move(label)), url_(std::move(url)) {}

WindowBuilder& WindowBuilder::title(std::string title) {
  title_ = std::move(title);
  return *this;
}

WindowBuilder& WindowBuilder::inner_size(int width, int height) {
  width_ = width;
  height_ = height;
  return *this;
}

WindowBuilder& WindowBuilder::min_inner_size(int width, int height) {
  min_size_ = {width, height};
  return *this;
}

WindowBuilder& WindowBuilder::maximized(bool maximized) {
  maximized_ = maximized;
  return *this;
}

WindowBuilder& WindowBuilder::initialization_script(std::string source, bool main_frame_only) {
  scripts_.push_back({std::move(source), main_frame_only});
  return *this;
}

WindowBuilder& WindowBuilder::unreachable_page(std::string html) {
  unreachable_page_ = std::move(html);
  return *this;
}

WindowBuilder& WindowBuilder::crash_page(std::string html) {
  crash_page_ = std::move(html);
  return *this;
}

base::Result<void> WindowBuilder::build() {
  AppState& app = state_of(app_);
  if (app.windows.find(label_))
    return base::fail("a window labelled " + label_ + " exists already");

  auto context = web_context(app);
  if (!context) return base::fail(context.error());

  // Scripts in the order they run at document start: the window's scripts, then a test probe.
  // The page interface is there before either (the page side publishes it when the document's
  // window object is made).
  auto content_manager = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  for (const InitScript& script : scripts_) {
    add_user_script(content_manager.get(), script.source.c_str(), script.main_frame_only);
  }
  if (auto probed = test_hooks::apply_to_window(content_manager.get()); !probed) {
    return base::fail(probed.error());
  }

  auto settings = webview_settings();
  auto webview = GRef<WebKitWebView>::sink(WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", *context, "user-content-manager",
                   content_manager.get(), "settings", settings.get(), nullptr)));

  connect_page_channel(app, webview.get(), label_);
  install_guard_state(webview.get(), app.manifest.policy, label_);
  // Before the dialog guard, which takes every dialog: the recovery must see each one open.
  GtkWidget* recovery_bar = recover_dead_web_process(webview.get(), address_of(url_), crash_page_);
  guard_dialogs(webview.get());
  // Ahead of the native chooser, which opens whatever reaches it.
  guard_choosers(webview.get());
  choose_files_natively(webview.get());
  keep_editing_in_context_menus(webview.get());
  zoom_on_keys_and_wheel(webview.get(),
                         paths::data_dir(app.manifest.identity.identifier) / "zoom-level");
  guard_top_navigations(webview.get());
  guard_unannounced_top_loads(webview.get());
  limit_sign_in_prompts(webview.get(), app.manifest.policy, label_);
  test_hooks::report_sign_in_prompts(webview.get());
  disable_pinch_zoom(webview.get());
  forward_pen_axes(webview.get());
  test_hooks::play_input(webview.get());

  auto window = GRef<GtkWindow>::sink(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  gtk_window_set_title(window.get(), title_.c_str());
  // The default size is the content size: under X11 the window manager draws the frame.
  gtk_window_set_default_size(window.get(), width_, height_);
  if (min_size_) {
    GdkGeometry geometry{};
    geometry.min_width = min_size_->first;
    geometry.min_height = min_size_->second;
    gtk_window_set_geometry_hints(window.get(), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  // The bars above the page, then the page under its strip.
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(content), recovery_bar, FALSE, FALSE, 0);
  // A session kept in memory from the start has said so already; one on disk may fill up.
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(*context);
  if (!webkit_website_data_manager_is_ephemeral(data)) {
    gtk_box_pack_start(
        GTK_BOX(content),
        new_storage_bar(webview.get(), webkit_website_data_manager_get_base_data_directory(data)),
        FALSE, FALSE, 0);
  }
  gtk_box_pack_start(GTK_BOX(content),
                     reload_half_loaded_pages(
                         webview.get(), with_foreign_origin_strip(webview.get(), address_of(url_))),
                     TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window.get()), with_start_view(webview.get(), content, title_));
  // Belonging to the GTK application keeps the loop alive; it ends with the last window.
  gtk_window_set_application(window.get(), app.gtk_app.get());

  std::weak_ptr<AppState*> self = app.self;
  ask_page_before_close(window.get(), webview.get(), [self] {
    auto app = self.lock();
    return !app || !*app || (*app)->ending_by_signal;
  });
  connect<void(GtkWidget*)>(window.get(), "destroy", [self, label = label_](GtkWidget*) {
    if (auto app = self.lock(); app && *app) (*app)->windows.remove(label);
  });
  connect<void(WebKitWebView*, WebKitLoadEvent)>(
      webview.get(), "load-changed",
      [self, label = label_](WebKitWebView* view, WebKitLoadEvent e) {
        if (e != WEBKIT_LOAD_COMMITTED) return;
        if (auto app = self.lock(); app && *app) (*app)->events.forget_gone_documents(label, view);
      });
  if (unreachable_page_) {
    retry_unreachable_loads(webview.get(), *unreachable_page_, address_of(url_));
  }
  reload_on_key(webview.get());
  take_file_drops(webview.get(), [self](std::vector<std::string> paths) {
    if (auto app = self.lock(); app && *app) {
      // Nobody may be listening; a drop that reaches no page is simply gone.
      (void)emit_to_pages(**app, "core://drag-drop", {{"paths", std::move(paths)}});
    }
  });

  app.windows.add({label_, window, webview});

  if (app.read_ahead) {
    // Some seconds after the first load has finished, the first frame has been painted (on a
    // slow disk that comes well after the load) and the engine has mapped all it needs to
    // start; that is what the next start reads ahead.
    connect<void(WebKitWebView*, WebKitLoadEvent)>(
        webview.get(), "load-changed",
        [read_ahead = app.read_ahead](WebKitWebView*, WebKitLoadEvent event) {
          if (event == WEBKIT_LOAD_FINISHED) read_ahead->record_after(5000);
        });
  }

  // The load starts before the window is shown. Started after, the web process ends up with a
  // second window-sized shared frame buffer (mapped by both processes) and more heap besides: as
  // measured at start-up, some 30 MiB more at peak.
  load_own_uri(webview.get(), address_of(url_));
  // Maximized before it is first shown, so it maps maximized; un-maximizing then gives back
  // the default size.
  if (maximized_) gtk_window_maximize(window.get());
  gtk_widget_show_all(GTK_WIDGET(window.get()));
  gtk_widget_grab_focus(GTK_WIDGET(webview.get()));
  return {};
}

}  // namespace platform
