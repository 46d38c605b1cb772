// The packaged files of the app-local origin: which entry a request address names, and its
// bytes, decompressed afresh for every request.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/core/manifest.h"

namespace platform {

// Origin of the packaged files.
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = policy::kLocalOrigin;

struct Asset {
  std::string key;  // the table key that matched ("/index.html")
  std::string media_type;
  std::vector<std::uint8_t> bytes;
};

// The path an address names: cut at "?" or "#", without the origin (another origin: empty),
// without one trailing "/", percent-decoded (invalid UTF-8 replaced by U+FFFD), "index.html"
// when empty, else without its leading "/".
std::string asset_path(std::string_view address);

// The table keys tried for a path, in order: the path, path.html, path/index.html, index.html.
std::vector<std::string> asset_candidates(std::string_view path);

// Media type from the file name's extension; "application/octet-stream" when unknown.
std::string media_type_for(std::string_view key);

// Decompresses one brotli stream (RFC 7932).
base::Result<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

// Finds and decompresses the entry for a request address. Fails when no candidate is in the
// table or its stream is damaged.
base::Result<Asset> load_asset(const Assets& assets, std::string_view address);

// Percent-decodes `text` and makes the bytes valid UTF-8, replacing each maximal ill-formed
// subsequence with U+FFFD.
std::string percent_decode_lossy(std::string_view text);

}  // namespace platform
