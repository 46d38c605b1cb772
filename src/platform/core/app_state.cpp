/*
 * Sets up and ends an application's state; on the way out, handles are cut off before the
 * remaining windows are destroyed.
 */
#include "platform/core/app_state.h"

#include <string>
#include <utility>

#include "platform/core/app_core.h"

namespace platform {

AppCore::AppCore(std::unique_ptr<AppState> state) : impl_(std::move(state)) {}
AppCore::AppCore(AppCore&&) noexcept = default;
AppCore& AppCore::operator=(AppCore&&) noexcept = default;
AppCore::~AppCore() = default;

AppState::~AppState() {
  *self = nullptr;
  // Loops over a copy of the labels, since entries leave the registry as windows are destroyed.
  for (const std::string& label : windows.labels()) {
    if (const WindowEntry* entry = windows.find(label)) {
      gtk_widget_destroy(GTK_WIDGET(entry->window.get()));
    }
  }
}

}  // namespace platform
