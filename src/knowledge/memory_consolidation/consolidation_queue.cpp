// The per-project slot of the triggered consolidations, under one lock.
#include "knowledge/memory_consolidation/consolidation_queue.h"

#include <map>
#include <mutex>

namespace korvane::memory_consolidation {
namespace {

struct Slot {
  std::optional<std::string> pending;
};

std::mutex slots_mutex;
// A project is here while a triggered run of it is under way.
std::map<std::string, Slot> slots;

}  // namespace

bool claim_or_wait(const std::filesystem::path& root, const std::string& task_id) {
  std::lock_guard lock(slots_mutex);
  auto [slot, claimed] = slots.try_emplace(root.string());
  if (!claimed) slot->second.pending = task_id;
  return claimed;
}

std::optional<std::string> release_or_next(const std::filesystem::path& root) {
  std::lock_guard lock(slots_mutex);
  auto slot = slots.find(root.string());
  if (slot == slots.end()) return std::nullopt;
  std::optional<std::string> next = std::move(slot->second.pending);
  slot->second.pending.reset();
  if (!next) slots.erase(slot);
  return next;
}

}  // namespace korvane::memory_consolidation
