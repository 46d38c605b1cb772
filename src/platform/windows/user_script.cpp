/*
 * Wraps a script's source for WebKit and adds it to a content manager, with no allow or block list
 * of addresses, so the frame choice alone limits where it runs.
 */
#include "platform/windows/user_script.h"

namespace platform {

void add_user_script(WebKitUserContentManager* content_manager, const char* source,
                     bool main_frame_only) {
  GUniquePtr<WebKitUserScript> script(
      webkit_user_script_new(source,
                             main_frame_only ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                             : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content_manager, script.get());
}

}  // namespace platform
