// orvel_update_install with the update public key as a parameter, so that tests can sign with
// a key of their own. An empty key skips the signature check.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/core/app_handle.h"
#include "update/download_state.h"

namespace update {

base::Result<std::string> install_with_key(const platform::AppHandle& app, DownloadState& state,
                                           const std::optional<std::string>& signature,
                                           std::string_view public_key);

}  // namespace update
