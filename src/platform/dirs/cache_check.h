// Internal to the layer: whether the user's cache can take what the engine's children write to
// it at start.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// Less free space than this counts as a full cache.
inline constexpr std::uint64_t kCacheFreeFloor = 16u << 20;

// Why `cache_dir` (the program's, inside the user's cache home) cannot be written, or is on a
// file system with less than kCacheFreeFloor bytes free; nothing when it is fine.
std::optional<std::string> cache_unusable_reason(const std::filesystem::path& cache_dir);

}  // namespace platform
