// Internal to the page side: pointer events for the input the engine of this version does not
// turn into them, in every frame. Touches become touch pointers (touch_pointers.js, in the
// guards' own world), a tablet's pen its own pointer with the pressure and tilt the program read
// from the device (pen_pointers.js), and a seat with a touchscreen says so from the first
// document on (page_touch_support.js).
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace page {

// Reads the "input.*" keys of the start-up data and listens for the program's pen messages.
void install_pointer_input(WebKitWebExtension* extension, GVariant* user_data);

// For the document `frame` has just got, before any of its scripts runs.
void add_pointer_input(WebKitWebPage* page, WebKitFrame* frame);

}  // namespace page
