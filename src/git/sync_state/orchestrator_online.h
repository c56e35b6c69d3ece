// Whether the sync orchestrator's work state is online, as one process-wide
// flag: the orchestrator sets it each time it publishes its status, and a stage
// prompt reads it once without taking the orchestrator's status lock.
#pragma once

namespace korvane::sync_state {

// False until the orchestrator first says otherwise.
bool sync_orchestrator_online();

void set_sync_orchestrator_online(bool online);

}  // namespace korvane::sync_state
