// Ownership of GLib and engine objects in the page side, which cannot use the layer's own
// handles (it is a module of its own and stands on url and base only): one unique owner per
// reference, released with the object's own function.
#pragma once

#include <glib-object.h>

#include <memory>

namespace page {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Takes over one strong reference (a "transfer full" return, or one taken with `ref`).
template <typename T>
using Owned = std::unique_ptr<T, ObjectUnref>;

struct BytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using OwnedBytes = std::unique_ptr<GBytes, BytesUnref>;

// A new reference to a "transfer none" object.
template <typename T>
Owned<T> ref(T* object) {
  if (object) g_object_ref(object);
  return Owned<T>(object);
}

}  // namespace page
