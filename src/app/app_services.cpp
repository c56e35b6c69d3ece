// The one build of the program's services value.
#include "app/app_services.h"

#include "pipeline/launch/real_agent_launcher.h"
#include "knowledge/curator/curator_triggers.h"
#include "knowledge/memory_consolidation/consolidation_trigger.h"
#include "pipeline/backlog_grooming/grooming_queue.h"

namespace korvane::app {

// Only the launcher and the three hooks are set here; whatever else the value holds, such as
// clocks and timings, keeps the defaults of a freshly constructed Services. Each call returns a
// separate value.
app_services::Services build_app_services() {
  app_services::Services services;
  services.launcher = agent_launch::real_agent_launcher();
  services.grooming = backlog_grooming::grooming_hooks();
  services.curator_open_refresh = curator::curator_open_refresh();
  services.consolidation_trigger = memory_consolidation::consolidation_trigger();
  return services;
}

}  // namespace korvane::app
