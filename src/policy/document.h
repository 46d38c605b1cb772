// Internal to the layer: whether a document is one the policy admits. The guards on downloads,
// dialogs and the top frame all ask the same question of the document a page side reported.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <string>
#include <string_view>

#include "policy/policy.h"

namespace platform {

// True when a document of `origin` (serialized: "https://host:port", "app://localhost",
// "null") in the window labelled `window_label` may invoke at least one command. An opaque
// origin ("null") is never admitted.
bool admits_document(const AccessPolicy& policy, std::string_view window_label,
                     std::string_view origin);

// The origin of `address` serialized ("https://host:port"; a blob: URL gives its creator's),
// or "null" when it has none or does not parse.
std::string origin_of(std::string_view address);

}  // namespace platform
