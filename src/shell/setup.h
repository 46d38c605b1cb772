// The one-time start-up hook: registers the download state and opens the panel window.
#pragma once

#include <string_view>

#include "platform/app/app.h"
#include "platform/windows/window.h"
#include "shell/panel_settings.h"

namespace shell {

// The address the panel window loads: `panel_url` parsed as a URL when its first four bytes are
// "http", else the packaged placeholder page. An invalid http address is fatal: the process
// writes "invalid ORVEL_PANEL_URL: <error>" and aborts.
platform::WebviewUrl panel_address(std::string_view panel_url);

base::Result<void> setup(platform::App& app, const PanelSettings& settings);

}  // namespace shell
