// The machine-wide configuration directory, where an administrator's settings for programs live.
#pragma once

#include <filesystem>

namespace platform {

// "/etc" in the shipped program. A test build may point it elsewhere
// (PLATFORM_TEST_SYSCONFDIR), so that tests can place files an administrator would.
std::filesystem::path system_config_dir();

}  // namespace platform
