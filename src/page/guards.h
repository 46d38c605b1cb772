// Web-process guards of the documents a page shows (their input, dialogs and navigations).
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace page {

// Once per web process, from the extension's entry, with the initialization data the program
// gave (a dictionary, a{sv}).
void install_guards(WebKitWebExtension* extension, GVariant* user_data);

}  // namespace page
