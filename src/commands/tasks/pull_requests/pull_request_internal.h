// Names shared by the pull-request command files and nobody else.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/result.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::tasks {

inline constexpr std::string_view kPullRequestTarget = "korvane_lib::commands::tasks::pull_requests";

// One lock per task folder, held by a merge from `gh pr merge` to the
// completion and by the listing's records of a merge or a close found on the
// host, so overlapping calls never record one merge or close twice. The state
// keeps the table.
Result<std::shared_ptr<std::mutex>> pull_request_record_lock(state::AppState& state,
                                                             const std::filesystem::path& task_folder);

}  // namespace korvane::commands::tasks
