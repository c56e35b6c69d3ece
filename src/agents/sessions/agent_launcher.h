// The seam through which the task commands start and prepare agents. The
// launcher is the one of the services value the state holds; a value without
// one fails every call with kNoAgentLauncher rather than crash. Tests hand in a
// recording double.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}
namespace korvane::records {
struct StateJson;
}

namespace korvane::agent_sessions {

inline constexpr std::string_view kNoAgentLauncher = "Failed to start agent: no agent launcher is installed";

// Written as {"sessionId":…,"taskId":…}.
struct SessionStartResult {
  std::string session_id;
  std::string task_id;
  bool operator==(const SessionStartResult&) const = default;
};

// Written as {"sessionId":…,"chatId":…}.
struct ChatStartResult {
  std::string session_id;
  std::string chat_id;
  bool operator==(const ChatStartResult&) const = default;
};

// Written as {"sessionId":…,"buildId":…}.
struct BuildStartResult {
  std::string session_id;
  std::string build_id;
  bool operator==(const BuildStartResult&) const = default;
};

class AgentLauncher {
 public:
  virtual ~AgentLauncher() = default;

  // Starts the agent of `stage` of the task in a new terminal session; `mode`
  // absent means the default launch mode "start". Errors: stage checks, the
  // concurrency cap, a refused pre-launch sync ("ERR_SYNC_CONFLICT: …"), a failed spawn.
  virtual Result<SessionStartResult> start_stage_agent_core(const platform::AppHandlePtr& app, state::AppState& state,
                                                            std::string_view task_id, std::string_view stage,
                                                            std::optional<std::string> mode,
                                                            std::optional<std::string> resume_session_id) = 0;

  // Makes sure the task has a usable worktree and syncs it with its base branch,
  // writing state.json; on a conflict it loops the task back itself and fails
  // with a text beginning "ERR_SYNC_CONFLICT:". The answer is the folder the
  // agent runs in: the task's worktree, or the root without one.
  virtual Result<std::filesystem::path> sync_worktree_before_launch(const std::filesystem::path& root,
                                                                    std::string_view task_id,
                                                                    const std::filesystem::path& task_folder,
                                                                    records::StateJson& state,
                                                                    const platform::AppHandlePtr& app) = 0;

  // Starts or resumes the chat agent of a chat; "chat_id must not be empty".
  virtual Result<ChatStartResult> spawn_chat_session(const platform::AppHandlePtr& app, state::AppState& state,
                                                     std::string_view chat_id,
                                                     std::optional<std::string> resume_session_id) = 0;

  // Starts or resumes the build agent of a build in its own worktree.
  virtual Result<BuildStartResult> start_build_agent_session(const platform::AppHandlePtr& app, state::AppState& state,
                                                             std::string_view build_id,
                                                             std::optional<std::string> resume_session_id) = 0;
};

// The launcher of the state's services (never null: without one, the one that
// fails every call).
std::shared_ptr<AgentLauncher> agent_launcher(const state::AppState& state);

// The same calls, forwarded to the launcher of the state's services (for
// sync_worktree_before_launch, the services of the application's state).
Result<SessionStartResult> start_stage_agent_core(const platform::AppHandlePtr& app, state::AppState& state,
                                                  std::string_view task_id, std::string_view stage,
                                                  std::optional<std::string> mode,
                                                  std::optional<std::string> resume_session_id);
Result<std::filesystem::path> sync_worktree_before_launch(const std::filesystem::path& root, std::string_view task_id,
                                                          const std::filesystem::path& task_folder,
                                                          records::StateJson& state, const platform::AppHandlePtr& app);
Result<ChatStartResult> spawn_chat_session(const platform::AppHandlePtr& app, state::AppState& state,
                                           std::string_view chat_id, std::optional<std::string> resume_session_id);
Result<BuildStartResult> start_build_agent_session(const platform::AppHandlePtr& app, state::AppState& state,
                                                   std::string_view build_id,
                                                   std::optional<std::string> resume_session_id);

}  // namespace korvane::agent_sessions
