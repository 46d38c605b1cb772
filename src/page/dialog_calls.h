// Internal to the page side's guards: which document raises a dialog.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace page {

// Replaces alert, confirm, prompt and print of the window `frame` has just got, before any page
// script runs, with functions that report the frame to the program ("guard.dialog": its id
// and its document's origin), call the engine's own and then report the end
// ("guard.dialog-end"). The engine's dialog message follows the first report in the page's
// message stream, so the program knows whose dialog it is. Page script never gets the
// engine's functions of this window; a dialog raised some other way arrives unreported, and
// the program treats it as of an unknown page.
void wrap_dialog_calls(WebKitWebPage* page, WebKitFrame* frame);

}  // namespace page
