// The entry the engine calls in every web process of the program, before any page is created.
#include <webkit2/webkit-web-extension.h>

#include "page/channel.h"
#include "page/guards.h"
#include "page/pointer_input.h"

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* user_data) {
  // The engine keeps the data alive for the process; the API's const is only a promise that we
  // do not change it.
  auto* data = const_cast<GVariant*>(user_data);
  page::install_channel(extension, data);
  page::install_guards(extension, data);
  page::install_pointer_input(extension, data);
}
