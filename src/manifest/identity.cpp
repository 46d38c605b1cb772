#include "manifest/manifest.h"

namespace manifest {

platform::Identity build_identity() {
  platform::Identity identity;
  identity.identifier = "io.orvel.desktop.whiteboard";
  identity.product_name = "Orvel-whiteboard";
  identity.version_text = "1.0.0";
  // A constant that parses; the fallback only keeps a typo from turning into a crash.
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
