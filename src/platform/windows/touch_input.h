// Internal to the layer: the view's pinch and the pen's angles.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

namespace platform {

// Turns on the pointer events' angles (altitudeAngle, azimuthAngle), without which this engine
// gives a made pointer event no tilt.
void enable_pen_angles(WebKitSettings* settings);

// Turns the engine's pinch zoom off in `webview`: the panel is an app that zooms its own board,
// and a page the engine has scaled has no way back. The page still gets every touch.
void disable_pinch_zoom(WebKitWebView* webview);

}  // namespace platform
