// Installer names: whatever the page sends, an accepted name is 1 to 128 bytes of the safe
// characters, has no leading or trailing dot, names a known kind, and is its own name again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update/installer_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view filename(reinterpret_cast<const char*>(data), size);
  const auto name = update::installer_name(filename);
  const auto accepted = update::accepted_installer_name(filename);
  if (!name.ok()) {
    if (name.error() != "bad installer name" || accepted.ok()) std::abort();
    if (accepted.error() != name.error()) std::abort();
    return 0;
  }
  const std::string& n = *name;
  if (n.empty() || n.size() > 128 || n.front() == '.' || n.back() == '.') std::abort();
  for (char c : n) {
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_';
    if (!safe) std::abort();
  }
  const auto again = update::installer_name(n);
  if (!again.ok() || *again != n) std::abort();
  if (accepted.ok() != update::installer_kind(n).has_value()) std::abort();
  if (accepted.ok() && *accepted != n) std::abort();
  if (!accepted.ok() && accepted.error() != "unsupported installer kind") std::abort();
  return 0;
}
