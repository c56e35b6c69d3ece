// The sync orchestrator's shared status flags, each read or set under the
// status lock for that one field only. A poisoned lock reads as "online, not
// diverged", so a failed holder never stalls pulling and pushing for good.
//
// `Status` is the orchestrator's status record with the fields `mode`,
// `syncing` and `diverged`; `is_online(mode)` is found next to its work-state type.
#pragma once

#include <utility>

#include "store/state/guarded.h"

namespace korvane::sync_state {

// True while the work state is offline or paused.
template <class Status>
bool is_sync_offline(Guarded<Status>& status) {
  auto held = status.lock();
  if (held.poisoned()) return false;
  return !is_online(held->mode);
}

template <class Status>
bool is_sync_diverged(Guarded<Status>& status) {
  auto held = status.lock();
  if (held.poisoned()) return false;
  return held->diverged;
}

// Marks a pull or push cycle as under way and emits the status; of two cycles
// that race, only the first emits. With a poisoned lock the mark is skipped and
// the emit still asked for (the emitter itself sends nothing then).
// `emit_status` takes the lock again, so it runs after the lock is released.
template <class Status, class EmitStatus>
void mark_sync_started(Guarded<Status>& status, EmitStatus&& emit_status) {
  {
    auto held = status.lock();
    if (!held.poisoned()) {
      if (held->syncing) return;
      held->syncing = true;
    }
  }
  std::forward<EmitStatus>(emit_status)();
}

}  // namespace korvane::sync_state
