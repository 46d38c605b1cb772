#include "platform/page_interface.h"

#include <memory>
#include <span>

#include "platform/invoke_router.h"
#include "platform/ipc_scheme.h"
#include "platform/user_script.h"

namespace platform::embedded {
extern const std::span<const std::uint8_t> page_interface_js;
}

namespace platform {

void install_invoke_channel(App::Impl& app, WebKitWebContext* context) {
  std::weak_ptr<App::Impl*> self = app.self;
  register_ipc_scheme(context, [self](IncomingCall&& call) {
    // A call that outlives the application is dropped, and so rejected by its responder.
    if (auto app = self.lock(); app && *app) route_call(**app, std::move(call));
  });
}

void install_page_interface(App::Impl& app, WebKitUserContentManager* content_manager) {
  if (!app.manifest.settings.with_global_api) return;
  // The embedded bytes end in a NUL, so they serve as a C string as they are.
  const auto* source = reinterpret_cast<const char*>(embedded::page_interface_js.data());
  add_user_script(content_manager, source, /*main_frame_only=*/true);
}

}  // namespace platform
