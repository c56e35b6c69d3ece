// Starting the agent of a free chat or of a build session.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "agents/sessions/agent_launcher.h"
#include "base/result.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::chat_launch {

// Starts or resumes the chat agent of `chat_id` in the project's main checkout.
Result<agent_sessions::ChatStartResult> launch_chat_session(const platform::AppHandlePtr& app, state::AppState& state,
                                                            std::string_view chat_id,
                                                            std::optional<std::string> resume_session_id);

// Starts or resumes the build agent of `build_id` in its own worktree.
Result<agent_sessions::BuildStartResult> launch_build_session(const platform::AppHandlePtr& app, state::AppState& state,
                                                              std::string_view build_id,
                                                              std::optional<std::string> resume_session_id);

}  // namespace korvane::chat_launch
