#include "page/channel.h"

namespace page {

namespace {

void on_page_created(WebKitWebExtension*, WebKitWebPage* web_page, gpointer) {
  WebKitUserMessage* hello = webkit_user_message_new("channel.hello", nullptr);
  webkit_web_page_send_message_to_view(web_page, hello, nullptr, nullptr, nullptr);
}

}  // namespace

void install_channel(WebKitWebExtension* extension, GVariant*) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}

}  // namespace page
