// The compiled-in description of an application that the layer is built from.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "policy/policy.h"

namespace platform {

// https://semver.org/
struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::optional<std::string> pre_release;
  std::optional<std::string> build;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]".
std::optional<SemVer> parse_semver(std::string_view text);

struct Identity {
  std::string identifier;    // reverse-domain; names the per-user directories
  std::string product_name;  // answered as the application name
  std::string version_text;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// Packaged files served on the app-local origin: URL path ("/index.html") to a brotli stream.
struct Assets {
  std::map<std::string, std::span<const std::uint8_t>, std::less<>> brotli;
};

// Default window icon, RGBA, rows top to bottom.
struct Icon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
};

struct Settings {
  // Publish the page interface (window.__ORVEL_IPC__) on every top-frame page load.
  bool with_global_api = true;
  bool freeze_prototype = false;
  std::optional<std::string> content_security_policy;  // none: no header on app-local pages
  std::vector<std::string> packaging_icons;
};

struct Manifest {
  Identity identity;
  Settings settings;
  policy::AccessPolicy policy;
  Assets assets;
  Icon icon;
};

}  // namespace platform
