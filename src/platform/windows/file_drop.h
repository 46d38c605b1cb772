// Internal to the layer: files dropped onto a web view are taken by the layer and reported as
// a list of paths; the page neither sees the drop nor navigates to the file.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {

using DropHandler = std::function<void(std::vector<std::string> paths)>;

// Takes drags from other applications that carry a URI list. Drags that start inside the web
// view (a link dragged within the page, say) stay with the page.
void take_file_drops(WebKitWebView* webview, DropHandler on_drop);

}  // namespace platform
