// The layer's results are base's: re-exported so that platform code and its callers can keep
// writing platform::Result and platform::fail.
#pragma once

#include "base/result.h"

namespace platform {

using base::Error;
using base::fail;
using base::Result;

}  // namespace platform
