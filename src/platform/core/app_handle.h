// A copyable handle on the running application: managed state, events to pages, exit.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <typeindex>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace platform {

class AppHandle {
 public:
  // Payloads keep their keys in the order they were written.
  using EmitFn = std::function<base::Result<void>(std::string_view event,
                                                  const nlohmann::ordered_json& payload)>;
  using ExitFn = std::function<void(int status)>;

  // A handle with no application behind it: state works, emit fails, exit does nothing.
  AppHandle();
  // A handle whose events and exit requests go to the given functions (the application, or a test).
  AppHandle(EmitFn emit, ExitFn exit);

  // Emits a named event with a JSON payload to every listener the pages registered.
  // Call on the UI thread.
  base::Result<void> emit(std::string_view event, const nlohmann::ordered_json& payload) const;

  // Ends the run loop with `status`. Safe from any thread.
  void exit(int status) const;

  // Managed state: one value per type, built in place and registered once, alive as long as
  // the application. Returns false when a value of that type was registered before.
  template <typename T, typename... Args>
  bool manage(Args&&... args) const {
    return put(typeid(T), std::make_shared<T>(std::forward<Args>(args)...));
  }
  template <typename T>
  T* state() const {
    return static_cast<T*>(find(typeid(T)).get());
  }

 private:
  struct Core;
  bool put(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<void> find(std::type_index type) const;
  std::shared_ptr<Core> core_;
};

}  // namespace platform
