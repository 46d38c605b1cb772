// Internal to the layer: what the page side needs to know of touch input, and the view's pinch.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

namespace platform {

// Whether the engine gives pages pointer events of touches itself: from 2.52 on it does for
// this port; before, pages get touch events only, and the page side makes the pointer events.
bool engine_makes_touch_pointers();

// How many touches at once the default seat's touchscreens follow (the most of any); 0 without
// a touchscreen.
guint max_touch_points();

// The page side's part of its start-up data, added to `data` (an a{sv} builder):
// "input.touch-pointers" (b: make pointer events of touches), "input.max-touch-points" (u) and
// "input.long-press-ms" (u: GTK's long-press time, after which a still finger asks for the
// context menu).
void add_input_data(GVariantBuilder* data);

// Turns on the pointer events' angles (altitudeAngle, azimuthAngle), without which this engine
// gives a made pointer event no tilt.
void enable_pen_angles(WebKitSettings* settings);

// Turns the engine's pinch zoom off in `webview`: the panel is an app that zooms its own board,
// and a page the engine has scaled has no way back. The page still gets every touch.
void disable_pinch_zoom(WebKitWebView* webview);

}  // namespace platform
