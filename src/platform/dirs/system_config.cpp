/*
 * Answers the test hook's directory if it gives one, otherwise /etc.
 */
#include "platform/dirs/system_config.h"

#include "platform/testing/test_hooks.h"

namespace platform {

std::filesystem::path system_config_dir() {
  if (const char* dir = test_hooks::system_config_dir()) return dir;
  return "/etc";
}

}  // namespace platform
