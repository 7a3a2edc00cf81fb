// Owning handles for GLib and GObject values: every value the framework owns is released by one
// of these, never by hand.
#pragma once

#include <gio/gio.h>
#include <glib-object.h>

#include <memory>
#include <utility>

namespace corvella::fw {

// How a reference-counted type adds and drops a reference. `take` turns a value the caller is
// responsible for into one reference the handle owns; only floating types need more than the
// value itself.
template <class T, T* (*Ref)(T*), void (*Unref)(T*)>
struct RefCounting {
  static T* ref(T* value) { return Ref(value); }
  static void unref(T* value) { Unref(value); }
  static T* take(T* value) { return value; }
};

// Holds one reference to a reference-counted value and drops it on destruction.
template <class T, class Counting>
class GRefPtr {
 public:
  GRefPtr() = default;
  // Takes over a reference the caller owns (a "transfer full" return value).
  static GRefPtr adopt(T* value) { return GRefPtr(value ? Counting::take(value) : nullptr); }
  // Adds a reference of its own (for "transfer none" values).
  static GRefPtr retain(T* value) { return GRefPtr(value ? Counting::ref(value) : nullptr); }
  GRefPtr(const GRefPtr& other) : value_(other.value_) {
    if (value_) Counting::ref(value_);
  }
  GRefPtr(GRefPtr&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  GRefPtr& operator=(GRefPtr other) noexcept {
    std::swap(value_, other.value_);
    return *this;
  }
  ~GRefPtr() {
    if (value_) Counting::unref(value_);
  }

  T* get() const { return value_; }
  T* release() { return std::exchange(value_, nullptr); }
  explicit operator bool() const { return value_ != nullptr; }

 private:
  explicit GRefPtr(T* value) : value_(value) {}
  T* value_ = nullptr;
};

template <class T>
struct GObjectCounting {
  static T* ref(T* object) { return static_cast<T*>(g_object_ref(object)); }
  static void unref(T* object) { g_object_unref(object); }
  static T* take(T* object) { return object; }
};

// One reference to a GObject. A floating object (a fresh widget) is sunk by the caller first.
template <class T>
using GObjectPtr = GRefPtr<T, GObjectCounting<T>>;

// A variant built with g_variant_new* starts floating: adopting it sinks that reference, so a
// builder or call it is later handed to adds a reference instead of stealing the handle's.
struct GVariantCounting : RefCounting<GVariant, g_variant_ref, g_variant_unref> {
  static GVariant* take(GVariant* value) { return g_variant_take_ref(value); }
};
using GVariantPtr = GRefPtr<GVariant, GVariantCounting>;

using GBytesPtr = GRefPtr<GBytes, RefCounting<GBytes, g_bytes_ref, g_bytes_unref>>;
using GDateTimePtr = GRefPtr<GDateTime, RefCounting<GDateTime, g_date_time_ref, g_date_time_unref>>;
using GKeyFilePtr = GRefPtr<GKeyFile, RefCounting<GKeyFile, g_key_file_ref, g_key_file_unref>>;
using GSourcePtr = GRefPtr<GSource, RefCounting<GSource, g_source_ref, g_source_unref>>;
using GMainContextPtr =
    GRefPtr<GMainContext, RefCounting<GMainContext, g_main_context_ref, g_main_context_unref>>;
using GMainLoopPtr = GRefPtr<GMainLoop, RefCounting<GMainLoop, g_main_loop_ref, g_main_loop_unref>>;
using GDBusNodeInfoPtr =
    GRefPtr<GDBusNodeInfo,
            RefCounting<GDBusNodeInfo, g_dbus_node_info_ref, g_dbus_node_info_unref>>;

// Values with a single owner, freed by the function that names them.
template <auto Free>
struct GFreeWith {
  template <class T>
  void operator()(T* value) const {
    Free(value);
  }
};

using GCharPtr = std::unique_ptr<char, GFreeWith<g_free>>;
using GErrorPtr = std::unique_ptr<GError, GFreeWith<g_error_free>>;
// A NULL-terminated string array.
using GStrvPtr = std::unique_ptr<char*, GFreeWith<g_strfreev>>;
// The list's links only: the items stay with whoever owns them.
using GListPtr = std::unique_ptr<GList, GFreeWith<g_list_free>>;
using GVariantIterPtr = std::unique_ptr<GVariantIter, GFreeWith<g_variant_iter_free>>;

}  // namespace corvella::fw
