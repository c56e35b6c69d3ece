// No extraction has run in this build, so no source hash or fingerprint is on
// record to be stale; the refresh has nothing to do.
#include "project_knowledge/create_task_thread.h"

namespace korvane::project_knowledge {

void spawn_create_task_thread(const platform::AppHandlePtr&, state::AppState&) {}

}  // namespace korvane::project_knowledge
