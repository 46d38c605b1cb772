// A fresh directory for one test under TMPDIR (the system's /tmp when TMPDIR is unset or
// empty), so that a run given its own TMPDIR keeps its files there.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// "<TMPDIR>/<prefix>-XXXXXX" made by mkdtemp; empty when it could not be made.
inline std::filesystem::path make_temp_dir(const std::string& prefix) {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string pattern =
      std::string(tmpdir && *tmpdir ? tmpdir : "/tmp") + "/" + prefix + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) return {};
  return name.data();
}

}  // namespace test_support
