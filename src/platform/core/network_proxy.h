// How the web engine reaches the network: the system's setting, no proxy, or a proxy the
// administrator names.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct NetworkProxy {
  enum class Mode {
    kSystem,  // the desktop's setting and the environment's, as the engine reads them
    kDirect,  // no proxy at all
    kManual,  // every request through `server`, except the hosts of `bypass`
  };
  Mode mode = Mode::kSystem;
  std::string server;               // "http://host:port"
  std::vector<std::string> bypass;  // host names, "*.school.local", addresses, CIDR ranges
};

}  // namespace platform
