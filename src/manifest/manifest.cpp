/*
 * Gathers identity, layer settings, access policy, page and icon into the one value main builds
 * the application from.
 */
#include "manifest/manifest.h"

#include "manifest/access_policy.h"

namespace manifest {

platform::Manifest build_manifest() {
  platform::Manifest manifest;
  manifest.identity = build_identity();
  manifest.settings.with_global_api = true;
  manifest.settings.freeze_prototype = false;
  // Left empty: the manifest carries no content security policy.
  manifest.settings.content_security_policy.reset();
  manifest.settings.packaging_icons = packaging_icons();
  manifest.policy = build_access_policy();
  manifest.assets = packaged_assets();
  manifest.icon = window_icon();
  return manifest;
}

}  // namespace manifest
