// Command access policy: which page, in which window, may invoke which command.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/url_pattern.h"

namespace platform {

struct Permission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// Where a grant applies: the app-local origin, or remote pages matching a URL pattern.
struct ExecutionContext {
  bool local = true;
  std::shared_ptr<const url::URLPattern> pattern;  // remote only
};

struct Grant {
  ExecutionContext context;
  std::vector<std::string> windows;   // glob patterns on window labels
  std::vector<std::string> webviews;  // empty: any
};

// The capability flattened at build time: command name to its grants.
struct AccessPolicy {
  std::map<std::string, std::vector<Grant>, std::less<>> allowed;
  std::map<std::string, std::vector<Grant>, std::less<>> denied;
};

// The origin of the calling document, as the engine reported it.
struct CallerOrigin {
  bool local = false;
  std::string url;  // serialized origin or address of a remote page
};

struct Caller {
  std::string window_label;
  std::string webview_label;
  CallerOrigin origin;
};

// True when the policy admits `command` from `caller`.
bool admits(const AccessPolicy& policy, std::string_view command, const Caller& caller);

// "Command <name> not allowed by ACL"
std::string refusal_text(std::string_view command);

// Glob match of a window label ("*" any run, "?" one character).
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace platform
