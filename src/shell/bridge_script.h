// The page bridge script (scripts/bridge.js with the product domain written in), embedded by
// the build.
#pragma once

#include <cstdint>
#include <span>

namespace shell::embedded {

extern const std::span<const std::uint8_t> bridge_js;

}  // namespace shell::embedded
