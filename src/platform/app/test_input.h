// Test builds only: plays touch, pen and eraser input into a web view, as GDK events of devices
// that no test machine has (Xvfb has neither a touchscreen nor a tablet, and the kernel no uinput
// to make one).
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

namespace platform::test_hooks {

// With PLATFORM_TEST_INPUT naming a FIFO, reads lines from it for as long as the view lives and
// plays each into the view, in order, on the main loop. Coordinates are logical pixels from the
// view's top left corner:
//   touch begin|update|end|cancel <finger> <x> <y>
//   pen|eraser press|motion|release <x> <y> <pressure 0..1> [<x tilt> <y tilt>, -1..1]
//   wait <milliseconds>
//   mark <word>        writes "test-hooks: input played <word>" to stderr
void play_input_from_fifo(WebKitWebView* webview);

}  // namespace platform::test_hooks
