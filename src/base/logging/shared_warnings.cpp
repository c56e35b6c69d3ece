// The shared warning events, with their fixed messages and targets.
#include "base/logging/shared_warnings.h"

#include "base/logging/log.h"

namespace korvane::logging {

void warn_unparseable_coverage(std::string_view error) {
  log_warn("korvane_lib::reviews::store", "[reviews] skipping unparseable coverage.json; returning empty",
           {{"error", error}});
}

void warn_implementer_autostart_failed(std::string_view error) {
  log_warn("korvane_lib::commands::agent",
           "[start_stage_agent_core] failed to auto-start implementer after launch-time "
           "sync-conflict loop-back",
           {{"error", error}});
}

}  // namespace korvane::logging
