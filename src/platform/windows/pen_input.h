// Internal to the layer: a tablet's pen and eraser reach the page as a pen. The engine makes a
// mouse of them (it reads a GDK button or motion event's position, button and state, never its
// device or axes), so the view reads what the engine leaves out and hands it to the page side
// first, which gives the page's pointer events of that input the pen's type, pressure, tilt
// and buttons (src/page/pen_pointers.cpp).
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

namespace platform {

// The page side's message: "input.pen" with (s type, i screen x, i screen y, d pressure,
// d tilt x, d tilt y, i buttons), the pointer event's type and screen position as the engine
// will give them, pressure 0 to 1, tilt in degrees and the Pointer Events buttons (1 for a pen
// that touches, 32 for an eraser, 2 for the barrel button).
inline constexpr const char* kPenMessage = "input.pen";

void forward_pen_axes(WebKitWebView* webview);

}  // namespace platform
