// Files embedded by the build (see src/CMakeLists.txt).
#pragma once

#include <cstdint>
#include <span>

namespace manifest::embedded {

// dist-stub/index.html, brotli-compressed.
extern const std::span<const std::uint8_t> index_html_br;
// icons/32x32.png decoded to 32 x 32 RGBA pixels.
extern const std::span<const std::uint8_t> window_icon_rgba;

}  // namespace manifest::embedded
