/*
 * Claims a web view's messages whose names start with "channel." and logs them at debug level;
 * FALSE for other names lets the signal's remaining handlers see them.
 */
#include "platform/channel/page_channel.h"

#include <string_view>

namespace platform {

namespace {

gboolean on_message(WebKitWebView*, WebKitUserMessage* message, gpointer) {
  const std::string_view name = webkit_user_message_get_name(message);
  if (!name.starts_with("channel.")) return FALSE;
  g_debug("page channel: %s", webkit_user_message_get_name(message));
  return TRUE;
}

}  // namespace

void connect_page_channel(App::Impl&, WebKitWebView* webview) {
  g_signal_connect(webview, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace platform
