#include "manifest/access_policy.h"

namespace manifest {

// No grants yet: every invocation is refused.
platform::AccessPolicy build_access_policy() { return {}; }

}  // namespace manifest
