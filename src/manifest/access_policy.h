// Which pages may invoke which commands: the program's permissions and its one capability, the
// panel window on the panel's https origins and the app-local page, flattened for the layer.
#pragma once

#include <string_view>
#include <vector>

#include "policy/policy.h"

namespace manifest {

// The policy for the remote origin patterns of the build settings.
policy::AccessPolicy build_access_policy();

// The same policy for the given remote origin patterns, each written as scheme and host
// ("https://panel.orvel.example", "https://*.orvel.example"). A pattern that does not parse
// grants nothing, so a broken setting admits fewer pages, never more.
policy::AccessPolicy build_access_policy(std::string_view panel_origin,
                                         std::string_view subdomain_origin);

// The program permissions: an allow and a deny for each command of the table.
std::vector<policy::Permission> program_permissions();

}  // namespace manifest
