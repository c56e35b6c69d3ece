// The report as an opening job of its state.
#include "commands/project/interrupted_report_job.h"

#include <utility>

#include "agents/pty/interrupted_stages.h"
#include "commands/project/opening_jobs.h"
#include "store/state/state.h"

namespace korvane::commands::project {

void start_interrupted_report(const platform::AppHandlePtr& app, const std::shared_ptr<state::AppState>& state) {
  (void)start_opening_job(*state, "interrupted stages report", [app, state](std::stop_token stop) {
    (void)pty::report_interrupted_stages(app, *state, std::move(stop));
  });
}

}  // namespace korvane::commands::project
