// Internal to the layer: the program's end of the invoke channel, the messages the page side
// (src/page/) sends from a web view's documents.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include "platform/app/app_impl.h"

namespace platform {

// Once per web view, before it loads anything: answers the view's "channel.*" messages and
// leaves every other message to whoever else listens.
void connect_page_channel(App::Impl& app, WebKitWebView* webview);

}  // namespace platform
