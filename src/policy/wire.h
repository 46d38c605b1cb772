// The access policy as the program hands it to the page side, in the page side's initialization
// data: the same resolved table, so that both processes judge a call with the same code.
#pragma once

#include <glib.h>

#include "base/result.h"
#include "policy/policy.h"

namespace policy {

// The policy as a floating GVariant of protocol::kPolicyType. Web-view lists do not travel: the
// policy never fills them.
GVariant* to_variant(const AccessPolicy& policy);

// The policy `to_variant` wrote; a failure when `data` describes none.
base::Result<AccessPolicy> from_variant(GVariant* data);

}  // namespace policy
