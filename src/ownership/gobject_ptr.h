// Ownership of GLib memory from C++, for the program's layer and the page side alike: a
// reference-counted GObject handle, a unique_ptr whose deleter is chosen by the pointee's type
// (g_free unless the table below says otherwise), an out-parameter adapter for GError**, and the
// one way a C++ object is handed to a GLib owner. Memory a C API hands back for one scope is held
// by g_autoptr / g_autofree instead. It knows GLib and nothing above it.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace ownership {

// Holds one strong reference on a GObject. `adopt` takes over a reference the caller owns
// (the usual "transfer full" return); `ref` takes a new one.
template <typename T>
class GRef {
 public:
  GRef() = default;
  static GRef adopt(T* object) { return GRef(object); }
  static GRef ref(T* object) {
    if (object) g_object_ref(object);
    return GRef(object);
  }
  // For floating references (GtkWidget and friends): sinks the floating one, or takes a new one.
  static GRef sink(T* object) {
    if (object) g_object_ref_sink(object);
    return GRef(object);
  }

  GRef(const GRef& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GRef& operator=(GRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GRef() {
    if (object_) g_object_unref(object_);
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Gives the reference away, for APIs that take ownership.
  T* release() { return std::exchange(object_, nullptr); }

 private:
  explicit GRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// The deleter of GUniquePtr<T>: g_free, unless T has its own freeing function below.
template <typename T>
struct GPtrDeleter {
  void operator()(T* memory) const { g_free(memory); }
};

// Gives GUniquePtr<Type> the deleter `function`. Used at global scope, once per type, by the
// code that knows the type (the engine's boxed types are the layer's).
#define OWNERSHIP_G_DELETER(Type, function)                   \
  template <>                                                 \
  struct ownership::GPtrDeleter<Type> {                       \
    void operator()(Type* memory) const { function(memory); } \
  }

}  // namespace ownership

OWNERSHIP_G_DELETER(GError, g_error_free);
OWNERSHIP_G_DELETER(GBytes, g_bytes_unref);
OWNERSHIP_G_DELETER(GPtrArray, g_ptr_array_unref);
OWNERSHIP_G_DELETER(GVariant, g_variant_unref);
OWNERSHIP_G_DELETER(char*, g_strfreev);  // a NULL-terminated string vector

namespace ownership {

template <typename T = char>
using GUniquePtr = std::unique_ptr<T, GPtrDeleter<T>>;
using GErrorPtr = GUniquePtr<GError>;

// Lets a GErrorPtr stand where a GError** is wanted: `call(..., GErrorOut(error))`.
class GErrorOut {
 public:
  explicit GErrorOut(GErrorPtr& target) : target_(target) {}
  ~GErrorOut() {
    if (raw_) target_.reset(raw_);
  }
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  operator GError**() { return &raw_; }

 private:
  GErrorPtr& target_;
  GError* raw_ = nullptr;
};

// A C++ object handed to a GLib owner (a source, a scheme handler, a task, object data) is made
// with make_unique, given with `handed_to_glib` and freed by the owner through
// `&destroy_handed<T>`: nothing is made or freed by hand anywhere else.
template <typename T>
void destroy_handed(gpointer data) {
  std::unique_ptr<T>(static_cast<T*>(data));
}

template <typename T>
gpointer handed_to_glib(std::unique_ptr<T> owned) {
  return owned.release();
}

// `object` keeps a T made from `args` under `key`, and frees it when it goes or the key is set
// again. The T lives as long as the object.
template <typename T, typename... Args>
T& attach_owned(gpointer object, const char* key, Args&&... args) {
  auto owned = std::make_unique<T>(std::forward<Args>(args)...);
  T& kept = *owned;
  g_object_set_data_full(G_OBJECT(object), key, handed_to_glib(std::move(owned)),
                         &destroy_handed<T>);
  return kept;
}

}  // namespace ownership
