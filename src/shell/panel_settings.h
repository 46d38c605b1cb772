// The two settings of the panel window, fixed when the program is built.
#pragma once

#include <string>

namespace shell {

struct PanelSettings {
  std::string panel_url;     // an http(s) address, or anything else for the placeholder page
  std::string window_title;  // UTF-8
};

}  // namespace shell
