#include "policy/document.h"

#include "url/url.h"

namespace policy {

bool admits_document(const AccessPolicy& policy, std::string_view window_label,
                     std::string_view origin) {
  if (origin.empty() || origin == "null") return false;
  const Caller caller{std::string(window_label), std::string(window_label),
                      Origin::from_serialized(origin)};
  for (const auto& [command, grants] : policy.allowed) {
    if (admits(policy, command, caller)) return true;
  }
  return false;
}

std::string origin_of(std::string_view address) {
  // The app-local scheme is not one the URL standard gives an origin to; the engine does, and
  // so do pages and blobs made there.
  std::string_view inner = address;
  if (inner.starts_with("blob:")) inner.remove_prefix(5);
  if (inner.starts_with(kLocalOrigin) &&
      (inner.size() == kLocalOrigin.size() || inner[kLocalOrigin.size()] == '/')) {
    return std::string(kLocalOrigin);
  }
  auto parsed = url::parse(address);
  if (!parsed) return "null";
  return parsed->origin();
}

}  // namespace policy
