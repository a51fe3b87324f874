// Application-wide state, one value per type, looked up by type.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace platform {

class StateRegistry {
 public:
  template <class T, class... Args>
  void emplace(Args&&... args) {
    auto [it, inserted] = values_.try_emplace(typeid(T));
    if (!inserted) missing_or_duplicate("state of this type is already managed");
    it->second = std::make_shared<T>(std::forward<Args>(args)...);
  }

  // A type that was never managed is a programming error.
  template <class T>
  T& get() const {
    auto it = values_.find(typeid(T));
    if (it == values_.end()) missing_or_duplicate("state of this type was never managed");
    return *static_cast<T*>(it->second.get());
  }

  template <class T>
  bool contains() const {
    return values_.contains(typeid(T));
  }

  void clear() { values_.clear(); }

 private:
  [[noreturn]] static void missing_or_duplicate(const char* what) {
    std::fprintf(stderr, "platform: %s\n", what);
    std::abort();
  }

  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace platform
