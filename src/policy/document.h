// Whether a document is one the policy admits: the one question that the guards on downloads,
// dialogs, sign-in prompts and the top frame ask of the document a page side reported, and that
// decides which documents count as the panel's.
#pragma once

#include <string>
#include <string_view>

#include "policy/policy.h"

namespace policy {

// True when a document of `origin` (serialized: "https://host:port", "app://localhost",
// "null") in the window labelled `window_label` may invoke at least one command. An opaque
// origin ("null") is never admitted.
bool admits_document(const AccessPolicy& policy, std::string_view window_label,
                     std::string_view origin);

// The origin of `address` serialized ("https://host:port"; a blob: URL gives its creator's),
// or "null" when it has none or does not parse.
std::string origin_of(std::string_view address);

}  // namespace policy
