#include "platform/page_interface.h"

#include <memory>
#include <span>

#include "platform/invoke_router.h"
#include "platform/ipc_scheme.h"

namespace platform::embedded {
extern const std::span<const std::uint8_t> page_interface_js;
}

namespace platform {

void install_invoke_channel(App::Impl& app, WebKitWebContext* context) {
  std::weak_ptr<App::Impl*> self = app.self;
  register_ipc_scheme(
      context,
      [self](const std::string& command, WebKitWebView* webview,
             const CallerOrigin& origin) -> std::optional<std::string> {
        if (auto app = self.lock(); app && *app) return judge_call(**app, command, webview, origin);
        return refusal_text(command);
      },
      [self](IncomingCall&& call) {
        // A call that outlives the application is dropped, and so rejected by its responder.
        if (auto app = self.lock(); app && *app) route_call(**app, std::move(call));
      });
}

void install_page_interface(App::Impl& app, WebKitUserContentManager* content_manager) {
  if (!app.manifest.settings.with_global_api) return;
  // The embedded bytes end in a NUL, so they serve as a C string as they are.
  const auto* source = reinterpret_cast<const char*>(embedded::page_interface_js.data());
  std::unique_ptr<WebKitUserScript, decltype(&webkit_user_script_unref)> script(
      webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr),
      &webkit_user_script_unref);
  webkit_user_content_manager_add_script(content_manager, script.get());
}

}  // namespace platform
