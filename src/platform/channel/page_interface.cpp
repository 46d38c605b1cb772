#include "platform/channel/page_interface.h"

#include <sys/random.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/channel/invoke_router.h"
#include "platform/channel/ipc_scheme.h"
#include "platform/windows/user_script.h"

namespace platform::embedded {
extern const std::span<const std::uint8_t> page_interface_js;
}

namespace platform {

namespace {

// The secret that tells the native side a request was written by the page interface (see
// ipc_scheme.cpp). Made once per process, from the kernel's random source.
const std::string& call_mark() {
  static const std::string mark = [] {
    unsigned char bytes[16];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
      const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
      if (got > 0) filled += static_cast<std::size_t>(got);
      // EINTR is the only failure a blocking request of 16 bytes can meet.
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
      hex += kHex[b >> 4];
      hex += kHex[b & 15];
    }
    return hex;
  }();
  return mark;
}

// Where page_interface.js holds the mark's place.
constexpr std::string_view kCallMarkPlaceholder = "@CALL_MARK@";

}  // namespace

void install_invoke_channel(App::Impl& app, WebKitWebContext* context) {
  std::weak_ptr<App::Impl*> self = app.self;
  register_ipc_scheme(
      context, call_mark(),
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
  std::string source(reinterpret_cast<const char*>(embedded::page_interface_js.data()),
                     embedded::page_interface_js.size());
  if (const auto at = source.find(kCallMarkPlaceholder); at != std::string::npos) {
    source.replace(at, kCallMarkPlaceholder.size(), call_mark());
  }
  add_user_script(content_manager, source.c_str(), /*main_frame_only=*/true);
}

}  // namespace platform
