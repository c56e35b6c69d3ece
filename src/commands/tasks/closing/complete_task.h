// The builder's completion commands over the one completion road.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "platform/shell.h"
#include "records/task_view/task_view.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::tasks {

// Front-end command `complete_task`: the task as loaded afterwards. A release
// whose merge did not land leaves the task uncompleted (ERR_RELEASE_BLOCKED:).
Result<records::TaskDetail> complete_task(const platform::AppHandlePtr& app, state::AppState& state,
                                          std::string_view id);

// Front-end command `mark_pull_request_merged`.
Result<records::TaskDetail> mark_pull_request_merged(const platform::AppHandlePtr& app, state::AppState& state,
                                                     std::string_view id);

}  // namespace korvane::commands::tasks
