// Application builder and run loop of the webview layer.
#pragma once

#include <functional>
#include <memory>

#include "base/result.h"
#include "platform/core/app_core.h"
#include "platform/core/app_handle.h"
#include "platform/core/invoke.h"
#include "platform/core/manifest.h"
#include "platform/core/network_proxy.h"

namespace platform {

class App;
class ReadAhead;
struct AppState;
using SetupHook = std::function<base::Result<void>(App&)>;

class App : public AppCore {
 public:
  App(App&&) noexcept;
  ~App();

  // Runs the loop; the setup hook runs once when the loop is ready. Returns the exit status:
  // 0 when the last window closed, or the status of an exit request. A failing setup hook
  // aborts the process with a message that carries the hook's error.
  int run();

  AppHandle handle() const;
  const Manifest& manifest() const;

  // Defined in the layer's internal core/app_state.h.
  using Impl = AppState;

 private:
  friend class Builder;
  explicit App(std::unique_ptr<Impl> impl);
};

class Builder {
 public:
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);
  // The start-up read-ahead, told to record what was mapped once the first page has loaded.
  // It must outlive the application.
  Builder& read_ahead(ReadAhead* read_ahead);
  // How the engine reaches the network; the system's setting unless told otherwise.
  Builder& network_proxy(NetworkProxy proxy);
  // Initialises the windowing system and the web engine; creates no window.
  // Fails, for one, when no display can be opened.
  base::Result<App> build(Manifest manifest);

 private:
  CommandHandler handler_;
  SetupHook setup_;
  ReadAhead* read_ahead_ = nullptr;
  NetworkProxy network_proxy_;
};

}  // namespace platform
