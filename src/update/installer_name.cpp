/*
 * Reduces a given file name to a short ASCII name without directories, and accepts it only if that
 * cleaned name, the one returned, ends in a known installer suffix.
 */
#include "update/installer_name.h"

#include <array>
#include <utility>

namespace update {
namespace {

constexpr std::size_t kMaxNameBytes = 128;

bool kept(char c) { return base::is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_'; }

}  // namespace

base::Result<std::string> installer_name(std::string_view filename) {
  // Last component; a trailing separator leaves it empty.
  const std::size_t cut = filename.find_last_of("/\\");
  // Both separators count on every platform: "..\a/My App.exe" becomes "My App.exe", then
  // "MyApp.exe" once the blank is dropped.
  if (cut != std::string_view::npos) filename.remove_prefix(cut + 1);

  std::string name;
  for (char c : filename) {
    if (kept(c)) name.push_back(c);
  }
  // Trims dots at both ends: "..a.exe." has first 2 and last 6, giving the five characters
  // "a.exe". A name that is empty or all dots fails.
  const std::size_t first = name.find_first_not_of('.');
  if (first == std::string::npos) return base::fail("bad installer name");
  name = name.substr(first, name.find_last_not_of('.') - first + 1);
  // Measured after cleaning, so dropped characters don't count; exactly 128 bytes still passes.
  if (name.size() > kMaxNameBytes) return base::fail("bad installer name");
  return name;
}

std::optional<InstallerKind> installer_kind(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, InstallerKind>, 4> kSuffixes{{
      {".exe", InstallerKind::kExe},
      {".msi", InstallerKind::kMsi},
      {".appimage", InstallerKind::kAppImage},
      {".deb", InstallerKind::kDeb},
  }};
  // Lowered for the comparison only; the caller's name keeps its case.
  const std::string lower = ascii_lower(name);
  for (const auto& [suffix, kind] : kSuffixes) {
    if (std::string_view(lower).ends_with(suffix)) return kind;
  }
  return std::nullopt;
}

base::Result<std::string> accepted_installer_name(std::string_view filename) {
  auto name = installer_name(filename);
  if (!name) return name;
  // A bare ".exe" arrives as "exe", its dot trimmed, and is refused.
  if (!installer_kind(*name)) return base::fail("unsupported installer kind");
  return name;
}

}  // namespace update
