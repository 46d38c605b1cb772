// Internal to the page side's guards: loads of the top frame's document, judged in this process
// before their request leaves it.
#pragma once

#include <webkit2/webkit-web-extension.h>

#include <string>

namespace page {

// While the top frame shows a document the policy admits, a request for a new top document (a
// navigation, a reload) is sent only when the program or that document started the load; any
// other is cancelled before it is sent, so that no server acts on it (a logout address, say),
// and the document stays. A frame of another site may set `top.location`, which the engine
// lets it do for an address of the top document's own site without the user's input. Once
// per page.
void guard_top_loads(WebKitWebPage* page);

// The top document of `page` (or a document of its origin) starts a navigation of the top frame
// to `address`: the engine told its own world of it.
void note_top_document_navigation(WebKitWebPage* page, const char* address);

// The origin of the document the top frame of `page` shows ("null" for an opaque one). The
// page's address is not that: it names a load of the top frame as soon as it starts, one that
// may never commit.
std::string top_document_origin(WebKitWebPage* page);

// The top frame of `page`, `frame`, has a new document: what the one before it started is void.
void note_top_document(WebKitWebPage* page, WebKitFrame* frame);

}  // namespace page
