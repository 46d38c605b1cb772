// The application's compiled-in manifest: identity, settings for the layer, access policy,
// packaged page and window icon.
#pragma once

#include <string>
#include <vector>

#include "platform/core/manifest.h"

namespace manifest {

platform::Identity build_identity();

// Inputs of the installers, in order; the first PNG is also the compiled-in window icon.
std::vector<std::string> packaging_icons();

// The packaged files of the app-local origin and the window icon, both embedded at build time.
platform::Assets packaged_assets();
platform::Icon window_icon();

platform::Manifest build_manifest();

}  // namespace manifest
