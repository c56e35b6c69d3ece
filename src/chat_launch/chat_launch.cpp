// Chat and build agent starts.
#include "chat_launch/chat_launch.h"

namespace korvane::chat_launch {

// Both starts leave their arguments unnamed and unused and fail at once with the text of
// kAgentSessionsNotAvailable, so neither the state nor the app handle is touched and a caller gets
// the error branch on each call.
Result<agent_sessions::ChatStartResult> launch_chat_session(const platform::AppHandlePtr&,
                                                            state::AppState&, std::string_view,
                                                            std::optional<std::string>) {
  return fail(std::string(agent_sessions::kAgentSessionsNotAvailable));
}

Result<agent_sessions::BuildStartResult> launch_build_session(const platform::AppHandlePtr&,
                                                              state::AppState&, std::string_view,
                                                              std::optional<std::string>) {
  return fail(std::string(agent_sessions::kAgentSessionsNotAvailable));
}

}  // namespace korvane::chat_launch
