// Ownership of GObject references and GLib-allocated memory.
//
// RefPtr holds one strong reference. `adopt` takes over a reference the
// caller already owns (what a *_new() returns); `retain` takes a new one
// and sinks a floating reference so the pointer owns it either way.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace platform {

template <class T>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(std::nullptr_t) {}
  RefPtr(const RefPtr& other) : ptr_(other.ptr_) {
    if (ptr_) g_object_ref(ptr_);
  }
  RefPtr(RefPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  RefPtr& operator=(RefPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~RefPtr() {
    if (ptr_) g_object_unref(ptr_);
  }

  static RefPtr adopt(T* owned) {
    RefPtr p;
    p.ptr_ = owned;
    return p;
  }
  static RefPtr retain(T* borrowed) {
    RefPtr p;
    if (borrowed) p.ptr_ = static_cast<T*>(g_object_ref_sink(borrowed));
    return p;
  }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // Gives up ownership; the caller now holds the reference.
  T* release() { return std::exchange(ptr_, nullptr); }

 private:
  T* ptr_ = nullptr;
};

template <class T>
RefPtr<T> adopt_ref(T* owned) {
  return RefPtr<T>::adopt(owned);
}
template <class T>
RefPtr<T> retain_ref(T* borrowed) {
  return RefPtr<T>::retain(borrowed);
}

// Non-GObject GLib allocations: one deleter per type.
template <class T>
struct GDeleter;
template <>
struct GDeleter<char> {
  void operator()(char* p) const { g_free(p); }
};
template <>
struct GDeleter<char*> {
  void operator()(char** p) const { g_strfreev(p); }
};
template <>
struct GDeleter<GError> {
  void operator()(GError* p) const { g_error_free(p); }
};
template <>
struct GDeleter<GVariant> {
  void operator()(GVariant* p) const { g_variant_unref(p); }
};
template <>
struct GDeleter<GBytes> {
  void operator()(GBytes* p) const { g_bytes_unref(p); }
};
template <>
struct GDeleter<GUri> {
  void operator()(GUri* p) const { g_uri_unref(p); }
};

template <class T>
using GUniquePtr = std::unique_ptr<T, GDeleter<T>>;

// For GError** out-parameters:  GErrorOut error; f(..., error.out()); if (error) ...
class GErrorOut {
 public:
  GErrorOut() = default;
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  // An error nobody looked at is freed too.
  ~GErrorOut() {
    if (raw_) g_error_free(raw_);
  }
  GError** out() {
    error_.reset();
    if (raw_) g_error_free(std::exchange(raw_, nullptr));
    return &raw_;
  }
  explicit operator bool() { return get() != nullptr; }
  GError* get() {
    if (raw_) error_.reset(std::exchange(raw_, nullptr));
    return error_.get();
  }
  const char* message() {
    GError* e = get();
    return e ? e->message : "";
  }

 private:
  GError* raw_ = nullptr;
  GUniquePtr<GError> error_;
};

}  // namespace platform
