// The command access policy: which document, in which window, may invoke which command, and
// whether a document is one the policy admits at all. The program and the page side both judge
// with this code, over the same resolved table (the page side receives it, see policy/wire.h).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "url/url_pattern.h"

namespace policy {

// The app-local origin, as the engine serializes it: the placeholder page and its assets.
inline constexpr std::string_view kLocalOrigin = "app://localhost";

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

// The origin of a calling document.
struct Origin {
  bool local = false;
  std::string url;  // serialized origin or address of a remote page

  // From a serialized origin ("https://host:port", "app://localhost", "null"): the app-local
  // origin is local, anything else (an opaque "null" included) remote with that text.
  static Origin from_serialized(std::string_view serialized);
};

struct Caller {
  std::string window_label;
  std::string webview_label;
  Origin origin;
};

// True when the policy admits `command` from `caller`.
bool admits(const AccessPolicy& policy, std::string_view command, const Caller& caller);

// True when some grant of some command (whichever window it names) admits documents of
// `origin`: what a judge that does not know the window can tell.
bool admits_in_some_window(const AccessPolicy& policy, const Origin& origin);

// Glob match of a window label ("*" any run, "?" one character).
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace policy
