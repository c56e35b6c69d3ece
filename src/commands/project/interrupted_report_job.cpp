// The one running report per application state, held by its state's address.
#include "commands/project/interrupted_report_job.h"

#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "agents/pty/interrupted_stages.h"
#include "commands/project/project_services.h"
#include "store/state/state.h"

namespace korvane::commands::project {
namespace {

std::mutex reports_mutex;
// A finished report's thread stays until the next start or end of its state
// joins it; the thread holds its state, so no other state takes that address
// while it runs.
std::map<const state::AppState*, std::jthread>& running_reports() {
  static std::map<const state::AppState*, std::jthread> reports;
  return reports;
}

}  // namespace

void end_interrupted_report(const state::AppState& state) {
  std::jthread report;
  {
    std::lock_guard held(reports_mutex);
    auto found = running_reports().find(&state);
    if (found == running_reports().end()) return;
    report = std::move(found->second);
    running_reports().erase(found);
  }
  // Outside the lock: the report may be waiting on a task's lock that another opening holds.
  if (report.joinable()) {
    report.request_stop();
    report.join();
  }
}

void start_interrupted_report(const platform::AppHandlePtr& app, const std::shared_ptr<state::AppState>& state) {
  end_interrupted_report(*state);
  try {
    std::jthread report(
        [app, state](std::stop_token stop) { (void)pty::report_interrupted_stages(app, *state, std::move(stop)); });
    std::lock_guard held(reports_mutex);
    running_reports()[state.get()] = std::move(report);
  } catch (const std::system_error& error) {
    warn_step("Failed to start interrupted stages report thread", error.what());
    (void)pty::report_interrupted_stages(app, *state);
  }
}

}  // namespace korvane::commands::project
