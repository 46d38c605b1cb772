#include "page/guards.h"

namespace page {

// Nothing yet: the guards of documents are added here.
void install_guards(WebKitWebExtension*, GVariant*) {}

}  // namespace page
