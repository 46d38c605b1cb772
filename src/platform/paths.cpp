/*
 * Works out the per-user data, configuration and cache directories of an application and creates
 * directories on request. Each lookup reads the environment afresh and touches no disk location
 * itself; create_dirs does the creating.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace platform::paths {

namespace {

struct Base {
  const char* variable;
  const char* fallback;  // below the home directory
};

Base base_of(UserDir kind) {
  switch (kind) {
    case UserDir::Data:
      return {"XDG_DATA_HOME", ".local/share"};
    case UserDir::Config:
      return {"XDG_CONFIG_HOME", ".config"};
    case UserDir::Cache:
      return {"XDG_CACHE_HOME", ".cache"};
  }
  return {"XDG_DATA_HOME", ".local/share"};
}

}  // namespace

std::filesystem::path home_dir() {
  // An empty HOME counts as unset, so the password database is asked next, and the root directory
  // is the last resort.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

std::filesystem::path app_dir(UserDir kind, std::string_view identifier) {
  const Base base = base_of(kind);
  std::filesystem::path root;
  // Only an absolute value is taken. With XDG_CACHE_HOME set to `tmp` and HOME to `/home/u`,
  // identifier `app` gives `/home/u/.cache/app`.
  if (const char* value = std::getenv(base.variable); value && value[0] == '/') {
    root = value;
  } else {
    root = home_dir() / base.fallback;
  }
  return root / identifier;
}

std::filesystem::path data_dir(std::string_view identifier) {
  return app_dir(UserDir::Data, identifier);
}
std::filesystem::path config_dir(std::string_view identifier) {
  return app_dir(UserDir::Config, identifier);
}
std::filesystem::path cache_dir(std::string_view identifier) {
  return app_dir(UserDir::Cache, identifier);
}

Result<void> create_dirs(const std::filesystem::path& dir) {
  std::error_code error;
  // Missing parents are created too, and a directory that already exists is no error.
  std::filesystem::create_directories(dir, error);
  if (error) {
    return fail("failed to create directory " + dir.string() + ": " + error.message() +
                " (os error " + std::to_string(error.value()) + ")");
  }
  return {};
}

}  // namespace platform::paths
