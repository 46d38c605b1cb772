// Internal to the layer: who may ask the user to sign in. The window has no address bar, so a
// sign-in prompt cannot say whose it is; one raised by a hidden frame of any site would look
// like the panel's own.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include <string_view>

#include "policy/policy.h"

namespace platform {

// True when `origin` (a serialized origin such as "https://host:port") is one of the policy's
// remote origins: the pages that the policy admits are the ones that may prompt.
bool may_prompt_for_sign_in(const AccessPolicy& policy, std::string_view origin);

// Turns down, with no prompt, every HTTP authentication challenge of `webview` from a host
// that may_prompt_for_sign_in refuses; the page gets the server's 401 answer. Other challenges
// go on to the engine's own prompt. `policy` must outlive the web view.
void limit_sign_in_prompts(WebKitWebView* webview, const AccessPolicy& policy);

}  // namespace platform
