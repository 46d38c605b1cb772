// Internal to the layer: the view's context menu holds editing only.
#pragma once

#ifndef PLATFORM_INSIDE_LAYER
#error "internal to the platform layer; include its public headers instead"
#endif

#include <webkit2/webkit2.h>

namespace platform {

// In every frame, the menu the engine offers keeps Cut, Copy, Paste, Select All and the spell
// checker's items (its guesses, Ignore and Learn), labelled in the user's language; this
// engine's menu has no Undo or Redo (Ctrl+Z and Ctrl+Shift+Z do both). Everything that loads,
// opens, saves or goes back or forward is taken out: the window has no address bar, and such an
// item would take the user off the panel or out of the window. A menu left with nothing is not
// shown.
void keep_editing_in_context_menus(WebKitWebView* webview);

}  // namespace platform
