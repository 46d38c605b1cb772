// Which pages, in which windows, may invoke which commands.
#pragma once

#include "platform/acl.h"

namespace manifest {

platform::AccessPolicy build_access_policy();

}  // namespace manifest
