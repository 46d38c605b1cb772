// Internal to the layer: who may ask the user to sign in. The window has no address bar, so a
// sign-in prompt cannot say whose it is; one raised by a hidden frame of any site would look
// like the panel's own.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "policy/policy.h"

namespace platform {

// True when a document of `origin` (a serialized origin such as "https://host:port") in the window
// labelled `window_label` is one the policy admits, and not the program's own app-local page.
bool may_prompt_for_sign_in(const policy::AccessPolicy& policy, std::string_view window_label,
                            std::string_view origin);

// Turns down, with no prompt, every HTTP authentication challenge of `webview` from a host
// that may_prompt_for_sign_in refuses; the page gets the server's 401 answer. Other challenges
// go on to the engine's own prompt. `policy` must outlive the web view.
void limit_sign_in_prompts(WebKitWebView* webview, const policy::AccessPolicy& policy,
                           std::string window_label);

}  // namespace platform
