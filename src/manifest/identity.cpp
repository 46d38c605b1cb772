#include "manifest/manifest.h"
// Generated from the project's version (cmake/Version.cmake), so the answer to pages and the
// package's version cannot drift apart.
#include "manifest/version.h"

namespace manifest {

platform::Identity build_identity() {
  platform::Identity identity;
  identity.identifier = "io.orvel.desktop.whiteboard";
  identity.product_name = "Orvel-whiteboard";
  identity.version_text = ORVEL_VERSION;
  // The configure step only accepts MAJOR.MINOR.PATCH, so this parses; the fallback only keeps
  // a mistake in the build from turning into a crash.
  identity.version = platform::parse_semver(identity.version_text).value_or(platform::SemVer{});
  identity.authors = "Orvel";
  identity.description = "Orvel desktop standalone \u2014 whiteboard";
  identity.package_name = "orvel_whiteboard";
  return identity;
}

std::vector<std::string> packaging_icons() {
  return {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.png",
          "icons/icon.ico"};
}

}  // namespace manifest
