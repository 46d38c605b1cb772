#include "platform/app/accessible_name.h"

#include <atk/atk.h>
#include <glib.h>

namespace platform {

void name_accessible_application() {
  AtkObject* root = atk_get_root();
  if (!root) return;
  // The root is GTK's one accessible of the whole application, and its class answers the name
  // from the program name alone; the class is GTK's own, so only its answer is replaced.
  ATK_OBJECT_GET_CLASS(root)->get_name = [](AtkObject*) -> const char* {
    return g_get_application_name();
  };
}

}  // namespace platform
