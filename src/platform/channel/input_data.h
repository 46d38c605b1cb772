// Internal to the layer: what the page side needs to know of touch input, handed over in its
// start-up data.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <glib.h>

namespace platform {

// Whether the engine gives pages pointer events of touches itself: from 2.52 on it does for
// this port; before, pages get touch events only, and the page side makes the pointer events.
bool engine_makes_touch_pointers();

// How many touches at once the default seat's touchscreens follow (the most of any); 0 without
// a touchscreen.
guint max_touch_points();

// The page side's part of its start-up data, added to `data` (an a{sv} builder): whether to make
// pointer events of touches, how many touches the touchscreen follows, and GTK's long-press
// time, after which a still finger asks for the context menu (protocol/channel.h names the
// keys).
void add_input_data(GVariantBuilder* data);

}  // namespace platform
