// Internal to the layer: the one way the layer adds a script that runs at document start.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include "platform/gobject_ptr.h"

OWNERSHIP_G_DELETER(WebKitUserScript, webkit_user_script_unref);

namespace platform {

// Adds `source` (a NUL-terminated script) to every page of the views that share
// `content_manager`, at document start, in the top frame only or in all frames. The manager
// keeps its own reference to the script.
void add_user_script(WebKitUserContentManager* content_manager, const char* source,
                     bool main_frame_only);

}  // namespace platform
