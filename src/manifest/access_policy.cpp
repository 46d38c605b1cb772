#include "manifest/access_policy.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "commands/command_table.h"
#include "platform/channel/core_permissions.h"

namespace manifest {
namespace {

// "tts_speak" -> "tts-speak"
std::string hyphenated(std::string_view command) {
  std::string name(command);
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

// The panel capability.
struct Capability {
  std::vector<std::string> windows;
  bool local = false;
  std::vector<std::string> remote_patterns;
  std::vector<std::string> permissions;
};

Capability panel_capability(std::string_view panel_origin, std::string_view subdomain_origin) {
  Capability capability;
  capability.windows = {"main"};
  capability.local = true;
  capability.remote_patterns = {std::string(panel_origin), std::string(subdomain_origin)};
  for (const platform::CorePermissionSet& set : platform::core_default_sets()) {
    capability.permissions.emplace_back(set.identifier);
  }
  for (std::string_view command : commands::command_names()) {
    capability.permissions.push_back("allow-" + hyphenated(command));
  }
  return capability;
}

// A remote origin pattern names scheme and host only; its path, query and fragment are
// wildcards. An absent, empty or "/" path and an absent or empty query or fragment become "*".
std::shared_ptr<const url::URLPattern> remote_pattern(std::string_view text) {
  auto written = url::URLPattern::create(std::string(text));
  if (!written) return nullptr;
  auto wildcard = [](const std::string& component, bool root_counts) {
    return component.empty() || (root_counts && component == "/") ? std::string("*") : component;
  };
  url::URLPatternInit init;
  init.protocol = written->protocol();
  init.username = written->username();
  init.password = written->password();
  init.hostname = written->hostname();
  init.port = written->port();
  init.pathname = wildcard(written->pathname(), true);
  init.search = wildcard(written->search(), false);
  init.hash = wildcard(written->hash(), false);
  auto widened = url::URLPattern::create(init);
  if (!widened) return nullptr;
  return std::make_shared<const url::URLPattern>(std::move(*widened));
}

// The commands a permission of the capability allows, from the program list or the layer's sets.
std::vector<std::string> allowed_by(std::string_view identifier,
                                    const std::vector<policy::Permission>& program) {
  if (const platform::CorePermissionSet* set = platform::find_core_set(identifier)) {
    return {set->commands.begin(), set->commands.end()};
  }
  for (const policy::Permission& permission : program) {
    if (permission.identifier == identifier) return permission.allow;
  }
  return {};
}

}  // namespace

std::vector<policy::Permission> program_permissions() {
  std::vector<policy::Permission> permissions;
  for (std::string_view command : commands::command_names()) {
    permissions.push_back({"allow-" + hyphenated(command), {std::string(command)}, {}});
  }
  for (std::string_view command : commands::command_names()) {
    permissions.push_back({"deny-" + hyphenated(command), {}, {std::string(command)}});
  }
  return permissions;
}

policy::AccessPolicy build_access_policy(std::string_view panel_origin,
                                         std::string_view subdomain_origin) {
  const Capability capability = panel_capability(panel_origin, subdomain_origin);

  // Web views are not restricted: an empty list means any web view in a matching window.
  std::vector<policy::Grant> grants;
  if (capability.local) {
    grants.push_back({.context = {.local = true, .pattern = nullptr},
                      .windows = capability.windows,
                      .webviews = {}});
  }
  for (const std::string& text : capability.remote_patterns) {
    if (auto pattern = remote_pattern(text)) {
      // Filled in field by field: from a braced temporary GCC 12 takes the moved pointer's
      // count for an uninitialised one.
      policy::Grant grant;
      grant.context.local = false;
      grant.context.pattern = std::move(pattern);
      grant.windows = capability.windows;
      grants.push_back(std::move(grant));
    }
  }

  // No permission of the capability denies anything, so the denied map stays empty.
  policy::AccessPolicy policy;
  const std::vector<policy::Permission> program = program_permissions();
  for (const std::string& identifier : capability.permissions) {
    for (std::string& command : allowed_by(identifier, program)) {
      // One capability gives every command the same grants, however many of its
      // permissions name the command.
      auto& entry = policy.allowed[std::move(command)];
      if (entry.empty()) entry = grants;
    }
  }
  return policy;
}

policy::AccessPolicy build_access_policy() {
  return build_access_policy(ORVEL_PANEL_ORIGIN, ORVEL_SUBDOMAIN_ORIGIN);
}

}  // namespace manifest
