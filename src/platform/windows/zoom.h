// Internal to the layer: page zoom from the keyboard and the wheel, for pupils who need it.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

#include <filesystem>

namespace platform {

// The next browser zoom step from `level` (1.0 is 100 %) up (`steps` > 0) or down, from 50 % to
// 300 %; a level between two steps goes to the nearer one in that direction.
double zoom_step(double level, int steps);

// Ctrl+plus (Ctrl+equal, keypad plus), Ctrl+minus and Ctrl+0 and Ctrl+wheel zoom the view's
// page in zoom_step's steps, only when the page did not take the key or the wheel itself (the
// engine gives the view back what the page left): a board that draws on Ctrl+wheel keeps it.
// The level is read from `store` now and written to it, atomically, as it changes, so it
// outlives the program.
void zoom_on_keys_and_wheel(WebKitWebView* webview, std::filesystem::path store);

}  // namespace platform
