// What an application holds, as the layer's rooms below the application itself (its windows, its
// channel) reach it: App (app/app.h) is one of these, and a window is built on it.
#pragma once

#include <memory>

namespace platform {

struct AppState;

class AppCore {
 public:
  AppCore(AppCore&&) noexcept;
  AppCore& operator=(AppCore&&) noexcept;
  ~AppCore();

 protected:
  explicit AppCore(std::unique_ptr<AppState> state);
  std::unique_ptr<AppState> impl_;

  // The state itself, for the layer's own files (core/app_state.h defines it).
  friend AppState& state_of(AppCore& app) { return *app.impl_; }
};

}  // namespace platform
