// The administrator's policy: a machine-wide file, policies.json in the program's folder of the
// system configuration directory, that a managed fleet uses to turn the self-update off and to
// name the network's proxy.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/core/network_proxy.h"

namespace update {

struct AdminPolicy {
  // "DisableSelfUpdate": true. The update commands are refused.
  bool disable_self_update = false;
  // "Proxy": {"Mode": "system" | "direct" | "manual", "Server": "http://host:port",
  // "Bypass": ["*.school.local", …]}. How the panel reaches the network; "system" unless set.
  platform::NetworkProxy proxy;
};

// Reads `file`. A file that is missing gives the defaults silently; one that anybody but root
// could have written, or that is not a JSON object, gives the defaults and one note that says
// why (for a parse error, where); a policy that is unknown or of the wrong type is skipped with
// a note. Notes are whole lines without the newline.
AdminPolicy read_admin_policy(const std::filesystem::path& file, std::vector<std::string>& notes);

// The policy of this run: read once, at the first call (start-up makes it), its notes written
// to stderr then.
const AdminPolicy& admin_policy();

// Fails with "updates are managed by the administrator" when the policy turns updates off.
base::Result<void> self_update_allowed();

}  // namespace update
