// What the state keeps for the folders above it (a launch gate, a start table):
// one value of each type, made on first use and gone with the state, so two
// states in one process (two tests, or a test beside the bridge) never share one.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>

namespace korvane::state {

class KeptValues {
 public:
  // The state's value of type T, default-made at the first call; the reference
  // lives as long as the state.
  template <typename T>
  T& get() {
    std::lock_guard held(mutex_);
    auto& slot = values_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 private:
  std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace korvane::state
