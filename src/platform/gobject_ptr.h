// The layer's names for the one GLib ownership idiom of the tree (ownership/gobject_ptr.h).
#pragma once

#include "ownership/gobject_ptr.h"

namespace platform {

using ownership::attach_owned;
using ownership::destroy_handed;
using ownership::GErrorOut;
using ownership::GErrorPtr;
using ownership::GRef;
using ownership::GUniquePtr;
using ownership::handed_to_glib;

}  // namespace platform
