// The layer's own commands ("core:<area>.<command>") and the default permission set of each
// area, as data that an application's access policy resolves against. Both come from the table
// of commands the layer answers, so a set never allows a name that nothing answers.
#pragma once

#include <span>
#include <string_view>

namespace platform {

struct CorePermissionSet {
  std::string_view identifier;                 // "core:<area>:default"
  std::span<const std::string_view> commands;  // the layer commands the set allows
};

// Every command the layer answers itself, whether or not a default set allows it.
std::span<const std::string_view> core_commands();

// The default sets, one per area.
std::span<const CorePermissionSet> core_default_sets();

// The default set named `identifier`, or nullptr when the layer has none by that name.
const CorePermissionSet* find_core_set(std::string_view identifier);

}  // namespace platform
