/*
 * Hands the build's embedded page and icon to the manifest.
 */
#include "manifest/embedded.h"
#include "manifest/manifest.h"

namespace manifest {

platform::Assets packaged_assets() {
  platform::Assets assets;
  assets.brotli.emplace("/index.html", embedded::index_html_br);
  return assets;
}

// Width and height must match the embedded pixels: 32 x 32 RGBA is 4096 bytes.
platform::Icon window_icon() { return {32, 32, embedded::window_icon_rgba}; }

}  // namespace manifest
