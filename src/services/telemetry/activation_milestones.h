// The activation milestones kept in plg-state.json of the per-user folder:
// tasks attempted before the first success, the first scope hand-off and the
// first completed task.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::telemetry {

inline constexpr std::string_view kPlgStateFileName = "plg-state.json";

struct PlgState {
  std::optional<std::string> activated_at;
  std::optional<std::string> aha_moment_at;
  std::optional<std::string> last_active_at;
  std::optional<std::string> cohort_week;
  std::optional<std::string> audience;  // "b2b" or "b2c"
  std::optional<std::string> audience_inferred_at;
  std::uint32_t tasks_attempted_before_aha = 0;
  std::optional<std::string> first_launch_at;
  bool operator==(const PlgState&) const = default;
};

// The default state when the file is missing or unreadable (messages on stderr).
PlgState plg_state_read(const std::filesystem::path& folder);
// "Failed to create korvane home dir: {e}", "Failed to write plg-state.json: {e}".
Result<void> plg_state_write(const std::filesystem::path& folder, const PlgState& state);

void plg_count_task_attempt(state::AppState& state);
void plg_record_activation(state::AppState& state, std::string_view from_stage, std::string_view to_stage,
                           std::string_view task_id);
void plg_record_aha_moment(state::AppState& state, std::string_view task_id);

// "b2b" for a business mail domain in the cached identity or two tasks linked
// to Jira or Linear issues in `tasks_dir`; else "b2c".
std::string infer_audience(const std::optional<std::string>& identity_email,
                           const std::optional<std::filesystem::path>& tasks_dir);

}  // namespace korvane::telemetry
