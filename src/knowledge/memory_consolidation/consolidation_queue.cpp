// The per-project slot of the triggered consolidations, under one lock.
#include "knowledge/memory_consolidation/consolidation_queue.h"

#include <map>
#include <mutex>

#include "store/state/state.h"

namespace korvane::memory_consolidation {
namespace {

struct Slot {
  std::optional<std::string> pending;
};

struct TriggeredRuns {
  std::mutex mutex;
  // A project is here while a triggered run of it is under way.
  std::map<std::string, Slot> slots;
};

}  // namespace

bool claim_or_wait(state::AppState& state, const std::filesystem::path& root, const std::string& task_id) {
  auto& runs = state.kept.get<TriggeredRuns>();
  std::lock_guard lock(runs.mutex);
  auto [slot, claimed] = runs.slots.try_emplace(root.string());
  if (!claimed) slot->second.pending = task_id;
  return claimed;
}

std::optional<std::string> release_or_next(state::AppState& state, const std::filesystem::path& root) {
  auto& runs = state.kept.get<TriggeredRuns>();
  std::lock_guard lock(runs.mutex);
  auto slot = runs.slots.find(root.string());
  if (slot == runs.slots.end()) return std::nullopt;
  std::optional<std::string> next = std::move(slot->second.pending);
  slot->second.pending.reset();
  if (!next) runs.slots.erase(slot);
  return next;
}

}  // namespace korvane::memory_consolidation
