// Turning the page's "filename" into a safe installer name, and recognising installer kinds.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "base/result.h"

namespace update {

enum class InstallerKind { kExe, kMsi, kAppImage, kDeb };

// The last path component (after "/" or "\"), reduced to ASCII letters, digits, "-", "." and
// "_", without leading or trailing dots. Fails with "bad installer name" when that leaves
// nothing or more than 128 bytes.
base::Result<std::string> installer_name(std::string_view filename);

// The kind named by the name's suffix, compared without regard to ASCII letter case.
std::optional<InstallerKind> installer_kind(std::string_view name);

// Both rules in turn: the installer name, or "bad installer name" /
// "unsupported installer kind".
base::Result<std::string> accepted_installer_name(std::string_view filename);

using base::ascii_lower;

}  // namespace update
