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

// Sends each pen or eraser event's sample to the page side (protocol::kInputPen) before the
// engine's own handler sends its event.
void forward_pen_axes(WebKitWebView* webview);

}  // namespace platform
