// The page side of the invoke channel: the interface every top-frame document gets, and the
// messages that carry its calls to the program and their answers back.
#pragma once

#include <webkit2/webkit-web-extension.h>

#include "policy/policy.h"

namespace page {

// Once per web process, from the extension's entry, with the initialization data the program
// gave (a dictionary, a{sv}; see platform/channel/page_extension.cpp for its keys).
void install_channel(WebKitWebExtension* extension, GVariant* user_data);

// The access policy the program gave the process, or null when its data described none.
const policy::AccessPolicy* page_policy();

}  // namespace page
