// Internal to the layer: the file chooser a page opens is the desktop's own.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

namespace platform {

// A file chooser request the view lets through is answered with the desktop's native file
// chooser (the portal's where there is one), titled and labelled in the user's language, for
// the view's window. Connected after any guard that decides whether a document may ask.
void choose_files_natively(WebKitWebView* webview);

}  // namespace platform
