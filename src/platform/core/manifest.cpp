/*
 * Splits a version string into its semver parts, refusing malformed text with an empty result.
 * parse_semver takes the build off the end first, then the pre-release, and reads what remains as
 * three numbers.
 */
#include "platform/core/manifest.h"

#include <charconv>

namespace platform {

namespace {

bool is_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A numeric identifier: digits without a leading zero (semver.org, rule 2).
std::optional<std::uint64_t> numeric(std::string_view text) {
  if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for 64 bits is refused here, not wrapped.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty; pre-release numbers without a leading
// zero (rules 9 and 10).
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
  if (text.empty()) return false;
  for (;;) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (part.empty() ||
        part.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
            std::string_view::npos) {
      return false;
    }
    // Only all-digit identifiers are held to this: "01" fails, while "0a" and "0" pass.
    if (numeric_without_leading_zero && is_digits(part) && part.size() > 1 && part[0] == '0') {
      return false;
    }
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  // The build goes first because it may contain dashes: "1.2.3+a-b" has no pre-release.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    const std::string_view build = text.substr(plus + 1);
    if (!valid_identifiers(build, false)) return std::nullopt;
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  // Splitting at the first dash lets the pre-release hold more of them: "1.0.0-a-b" gives "a-b".
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    const std::string_view pre = text.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return std::nullopt;
    version.pre_release = std::string(pre);
    text = text.substr(0, dash);
  }
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    const auto value = numeric(text.substr(0, dot));
    if (!value) return std::nullopt;
    *parts[i] = *value;
    text = i < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return version;
}

}  // namespace platform
