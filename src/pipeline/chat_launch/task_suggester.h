// The starter-task suggester: a short utility agent in print mode on the main
// checkout writes a few proposals to a file; a monitor thread takes them in
// once the agent's session is over and tells the front end. One run at a time
// per process: a second run would consume or clobber the first one's file.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "base/result.h"
#include "platform/shell.h"
#include "store/app_services/timings.h"

namespace korvane::state {
class AppState;
}

namespace korvane::chat_launch {

inline constexpr std::string_view kSuggesterStage = "task-suggestion";
inline constexpr std::string_view kSuggesterRole = "task-suggester";

// What the agent CLI's sign-in check found, with its outcome text.
struct SigninVerdict {
  bool confirmed = false;
  std::string detail;
};

// Runs the agent CLI's sign-in check in the project folder.
using SigninProbe = std::function<SigninVerdict(const std::filesystem::path& project_root)>;

// The suggester's watcher polls and limit: the suggestion_timings of the services value.
using SuggestionMonitorTimings = app_services::SuggestionMonitorTimings;

// Starts the suggester and answers its terminal session's id. Errors: the open
// project's; "A task suggestion run is already in progress"; after a "failed"
// event, "SIGNIN_UNCONFIRMED: sign-in not confirmed (<detail>)"; "All agent
// slots busy (<live>/<cap>). Retry later."; "Failed to lock PTY manager: <e>";
// the spawn's errors; after the "running" event, the insertion's.
Result<std::string> suggest_starter_tasks(const platform::AppHandlePtr& app, state::AppState& state,
                                          const SigninProbe& probe_signin);

}  // namespace korvane::chat_launch
