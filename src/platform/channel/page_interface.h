// Internal to the layer: the page-side interface (the invoke function and event listeners)
// that every page of the application's windows receives, and the channel it talks through.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include "platform/app/app_impl.h"

namespace platform {

// Once per web context, before any page loads: whatever scheme or message channel carries
// invocations from pages to the command handler.
void install_invoke_channel(App::Impl& app, WebKitWebContext* context);

// Once per window, before the window's own initialization scripts: the interface script at
// document start, so that it exists before any script of the page and of the window runs.
void install_page_interface(App::Impl& app, WebKitUserContentManager* content_manager);

}  // namespace platform
