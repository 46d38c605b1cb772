// The page the panel window shows while the panel's server cannot be reached
// (html/unreachable.html), embedded by the build.
#pragma once

#include <cstdint>
#include <span>

namespace shell::embedded {

extern const std::span<const std::uint8_t> unreachable_html;
// The page it shows while the panel is loaded again after its web process died
// (pages/crashed.html).
extern const std::span<const std::uint8_t> crashed_html;

}  // namespace shell::embedded
