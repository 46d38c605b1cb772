// Internal to the layer: F5 and Ctrl+R reload the page. The engine runs the page's
// beforeunload first, so a page holding unsaved work asks before it goes.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

namespace platform {

// From now on F5 and Ctrl+R in `view` reload its page; on the program's error page they try
// the address it stands in for at once (load_retry.h).
void reload_on_key(WebKitWebView* view);

}  // namespace platform
