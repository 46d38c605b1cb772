// Detached Ed25519 signatures over downloaded installers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace update {

// Checks that `signature` (base64 of 64 bytes) signs the whole file at `file` under
// `public_key` (base64 of 32 bytes). A missing, malformed or non-matching signature, or a file
// that cannot be read, fails with "bad signature"; a malformed key with
// "bad update public key".
base::Result<void> verify_signature(const std::filesystem::path& file,
                                    const std::optional<std::string>& signature,
                                    std::string_view public_key);

}  // namespace update
