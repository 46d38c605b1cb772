#include "platform/channel/core_permissions.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/channel/core_commands.h"

namespace platform {
namespace {

// Every area has a default set, so that an application's capability can name each of them;
// an area whose commands the layer does not implement (it draws no images, menus or tray
// icons of its own) has an empty one.
constexpr std::array kAreas = std::to_array<std::string_view>({
    "app",
    "event",
    "image",
    "menu",
    "path",
    "resources",
    "tray",
    "webview",
    "window",
});

// "core:window.title" -> "window"
std::string_view area_of(std::string_view command) {
  command.remove_prefix(std::string_view("core:").size());
  return command.substr(0, command.find('.'));
}

// The sets as the command table makes them, built once.
struct DerivedSets {
  std::vector<std::string_view> all_commands;
  std::array<std::string, kAreas.size()> identifiers;
  std::array<std::vector<std::string_view>, kAreas.size()> allowed;
  std::vector<CorePermissionSet> sets;

  // The sets point into the members.
  DerivedSets(const DerivedSets&) = delete;
  DerivedSets& operator=(const DerivedSets&) = delete;

  DerivedSets() {
    for (const CoreCommand& command : core_command_table()) {
      all_commands.push_back(command.name);
    }
    for (std::size_t i = 0; i < kAreas.size(); ++i) {
      identifiers[i] = "core:" + std::string(kAreas[i]) + ":default";
      for (const CoreCommand& command : core_command_table()) {
        if (command.grant == CoreCommand::kDefaultSet && area_of(command.name) == kAreas[i]) {
          allowed[i].push_back(command.name);
        }
      }
      sets.push_back({identifiers[i], allowed[i]});
    }
  }
};

const DerivedSets& derived() {
  static const DerivedSets sets;
  return sets;
}

}  // namespace

std::span<const std::string_view> core_commands() { return derived().all_commands; }

std::span<const CorePermissionSet> core_default_sets() { return derived().sets; }

const CorePermissionSet* find_core_set(std::string_view identifier) {
  const auto& sets = derived().sets;
  auto it = std::find_if(sets.begin(), sets.end(), [&](const CorePermissionSet& set) {
    return set.identifier == identifier;
  });
  return it == sets.end() ? nullptr : &*it;
}

}  // namespace platform
