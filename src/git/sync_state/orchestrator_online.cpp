// The process-wide online flag of the sync orchestrator.
#include "git/sync_state/orchestrator_online.h"

#include <atomic>

namespace korvane::sync_state {
namespace {

std::atomic<bool> online_flag{false};

}  // namespace

bool sync_orchestrator_online() { return online_flag.load(); }

void set_sync_orchestrator_online(bool online) { online_flag.store(online); }

}  // namespace korvane::sync_state
