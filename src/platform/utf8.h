// Lossy UTF-8 reading is base's; re-exported for the layer's callers.
#pragma once

#include "base/utf8.h"

namespace platform {

using base::lossy_utf8;

}  // namespace platform
