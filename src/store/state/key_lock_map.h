// KeyLockMap<Lock>: one shared lock per key (task, chat, build, launch),
// created on first use and kept for the life of the process, so work on one
// key is serialised while different keys run in parallel.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/result.h"
#include "store/state/guarded.h"

namespace korvane::state {

template <typename Lock>
using LockEntries = std::unordered_map<std::string, std::shared_ptr<Lock>>;

template <typename Lock>
class KeyLockMap : public Guarded<LockEntries<Lock>> {
 public:
  // `fault_message` is the whole error when the map's own lock is poisoned,
  // e.g. "task_locks poisoned".
  explicit KeyLockMap(std::string fault_message) : fault_message_(std::move(fault_message)) {}

  // The key's lock, not taken. The map's lock is released before the caller
  // takes the entry's, so no one waits for an entry while holding the map.
  Result<std::shared_ptr<Lock>> get_or_insert(std::string_view key) {
    auto entries = this->lock();
    if (entries.poisoned()) return fail(fault_message_);
    auto found = entries->find(std::string(key));
    if (found == entries->end()) found = entries->emplace(std::string(key), std::make_shared<Lock>()).first;
    return found->second;
  }

 private:
  std::string fault_message_;
};

}  // namespace korvane::state
