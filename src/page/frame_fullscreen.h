// Internal to the page side's guards: full screen belongs to the top-frame document.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace page {

// Ends at once any full screen that the document of the inner frame `frame` enters: the window
// would then show only that frame's page, with nothing naming whose it is. The top document
// may still make any of its elements full screen, an inner frame's element included. Works in
// the guards' own world, whose listener comes before every listener of the page's.
void refuse_frame_fullscreen(WebKitFrame* frame);

}  // namespace page
