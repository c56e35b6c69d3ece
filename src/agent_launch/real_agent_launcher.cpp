// Forwards each agent start to its module.
#include "agent_launch/real_agent_launcher.h"

#include <memory>
#include <utility>

#include "agent_sessions/agent_launcher.h"
#include "chat_launch/chat_launch.h"

namespace korvane::agent_launch {
namespace {

// Serves as the launcher behind agent sessions: chat and build starts go on to the chat launch
// module with their resume id, and its result is returned unchanged. Stage starts and the worktree
// sync before a launch answer with the "not available" error instead. The class keeps no state of
// its own, and it takes effect once install_real_agent_launcher has registered an instance.
class RealAgentLauncher final : public agent_sessions::AgentLauncher {
 public:
  Result<agent_sessions::SessionStartResult> start_stage_agent_core(
      const platform::AppHandlePtr&, state::AppState&, std::string_view, std::string_view,
      std::optional<std::string>, std::optional<std::string>) override {
    return fail(std::string(agent_sessions::kAgentSessionsNotAvailable));
  }
  Result<void> sync_worktree_before_launch(const std::filesystem::path&, std::string_view,
                                           const std::filesystem::path&, records::StateJson&,
                                           const platform::AppHandlePtr&) override {
    // Returns before anything is done, so the worktree and the state record passed in stay as they
    // were.
    return fail(std::string(agent_sessions::kAgentSessionsNotAvailable));
  }
  Result<agent_sessions::ChatStartResult> spawn_chat_session(
      const platform::AppHandlePtr& app, state::AppState& state, std::string_view chat_id,
      std::optional<std::string> resume_session_id) override {
    return chat_launch::launch_chat_session(app, state, chat_id, std::move(resume_session_id));
  }
  Result<agent_sessions::BuildStartResult> start_build_agent_session(
      const platform::AppHandlePtr& app, state::AppState& state, std::string_view build_id,
      std::optional<std::string> resume_session_id) override {
    return chat_launch::launch_build_session(app, state, build_id, std::move(resume_session_id));
  }
};

}  // namespace

// The registry receives shared ownership of the launcher, so nothing here has to keep it alive.
void install_real_agent_launcher() {
  agent_sessions::install_agent_launcher(std::make_shared<RealAgentLauncher>());
}

}  // namespace korvane::agent_launch
