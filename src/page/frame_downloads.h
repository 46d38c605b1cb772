// Internal to the page side's guards: which document may start a download by a link.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace page {

// Turns down, before the engine starts it, every download by a link (<a download>, clicked by
// a user or by script) of the document `frame` has just got when that document is in an inner
// frame of another origin than the top document's, or when it has not itself received the
// user's input that led to it (the engine's user activation of that very document, as the
// guards' own world sees it). Whatever input the panel got, a frame of another site starting
// a download on it saves nothing. Needs the engine's navigation API (platform/windows/window.cpp
// turns it on); without it, nothing is turned down here and the program's own rule stands.
void guard_link_downloads(WebKitWebPage* page, WebKitFrame* frame);

}  // namespace page
