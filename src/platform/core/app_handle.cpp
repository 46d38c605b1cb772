/*
 * Copies of a handle share one Core, so a value put through one is found through the others; emit
 * and exit forward to the functions given at construction.
 */
#include "platform/core/app_handle.h"

#include <map>
#include <mutex>

namespace platform {

struct AppHandle::Core {
  EmitFn emit;
  ExitFn exit;
  std::mutex mutex;  // guards `states`; state values guard themselves
  std::map<std::type_index, std::shared_ptr<void>> states;
};

AppHandle::AppHandle() : AppHandle(nullptr, nullptr) {}

AppHandle::AppHandle(EmitFn emit, ExitFn exit) : core_(std::make_shared<Core>()) {
  core_->emit = std::move(emit);
  core_->exit = std::move(exit);
}

base::Result<void> AppHandle::emit(std::string_view event,
                                   const nlohmann::ordered_json& payload) const {
  if (!core_->emit) return base::fail("no application to emit to");
  return core_->emit(event, payload);
}

void AppHandle::exit(int status) const {
  if (core_->exit) core_->exit(status);
}

// The first value of a type stays: a second put returns false and its value is dropped.
bool AppHandle::put(std::type_index type, std::shared_ptr<void> value) const {
  std::lock_guard lock(core_->mutex);
  return core_->states.emplace(type, std::move(value)).second;
}

// Entries are never erased or replaced, so the raw pointer state() takes from this result lasts as
// long as the Core.
std::shared_ptr<void> AppHandle::find(std::type_index type) const {
  std::lock_guard lock(core_->mutex);
  auto it = core_->states.find(type);
  return it == core_->states.end() ? nullptr : it->second;
}

}  // namespace platform
