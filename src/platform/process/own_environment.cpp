/*
 * Remembers the value a variable had before its first override, then builds a child's environment
 * by walking the live one and putting those values back, both under one lock.
 */
#include "platform/process/own_environment.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

extern char** environ;

namespace platform {
namespace {

struct Registry {
  std::mutex lock;
  // Each name this process set, with its value from before (none: it was not set).
  std::map<std::string, std::optional<std::string>, std::less<>> before;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

void set_own_environment(const std::string& name, const std::string& value) {
  Registry& r = registry();
  const std::lock_guard hold(r.lock);
  // Only the first call for a name records: with A=1 at first, setting 2 and then 3 still leaves 1
  // for children.
  if (!r.before.contains(name)) {
    const char* old = std::getenv(name.c_str());
    // Copied before setenv, which may invalidate the pointer from getenv.
    r.before.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
  }
  setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::string> environment_for_children() {
  Registry& r = registry();
  const std::lock_guard hold(r.lock);
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text = *entry;
    // Without a '=', find gives npos and the whole entry is the name.
    const auto it = r.before.find(text.substr(0, text.find('=')));
    if (it == r.before.end()) {
      entries.emplace_back(text);
    } else if (it->second) {
      entries.push_back(it->first + "=" + *it->second);
    }
  }
  return entries;
}

}  // namespace platform
