// How the web engine reaches the network: the system's setting, no proxy, a proxy the
// administrator names, or the proxies a proxy file (PAC) or the network (WPAD) gives.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct NetworkProxy {
  enum class Mode {
    kSystem,  // the desktop's setting and the environment's, as the engine reads them
    kDirect,  // no proxy at all
    kManual,  // every request through `server`, except the hosts of `bypass`
    kAuto,    // what the proxy file at `pac` says, or without one what the network's WPAD says
  };
  Mode mode = Mode::kSystem;
  std::string server;               // "http://host:port"
  std::vector<std::string> bypass;  // host names, "*.school.local", addresses, CIDR ranges
  std::string pac;                  // "https://school.local/proxy.pac", or empty
};

}  // namespace platform
