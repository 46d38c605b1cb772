#include "policy/document.h"

#include "platform/app/assets.h"
#include "url/url.h"

namespace platform {

bool admits_document(const AccessPolicy& policy, std::string_view window_label,
                     std::string_view origin) {
  if (origin.empty() || origin == "null") return false;
  Caller caller{std::string(window_label), std::string(window_label), {}};
  caller.origin.local = origin == kAppOrigin;
  // The patterns test addresses; an origin with "/" appended is its root page.
  if (!caller.origin.local) caller.origin.url = std::string(origin) + "/";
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
  if (inner.starts_with(kAppOrigin) &&
      (inner.size() == kAppOrigin.size() || inner[kAppOrigin.size()] == '/')) {
    return std::string(kAppOrigin);
  }
  auto parsed = url::parse(address);
  if (!parsed) return "null";
  return parsed->origin();
}

}  // namespace platform
