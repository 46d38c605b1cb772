#include "platform/page_interface.h"

namespace platform {

// The invoke channel is not wired up yet: pages get no interface, and no invocation reaches
// the command handler.
void install_invoke_channel(App::Impl&, WebKitWebContext*) {}

void install_page_interface(App::Impl&, WebKitWebContext*, WebKitUserContentManager*) {}

}  // namespace platform
