// Forwards each agent start to its module.
#include "pipeline/launch/real_agent_launcher.h"

#include <memory>
#include <utility>

#include "pipeline/launch/prelaunch_sync.h"
#include "pipeline/launch/stage_launch.h"
#include "agents/sessions/agent_launcher.h"
#include "pipeline/chat_launch/chat_launch.h"

namespace korvane::agent_launch {
namespace {

// Holds no state of its own: the application handle and state arrive with each call and go
// straight on, and results and errors come back unchanged.
class RealAgentLauncher final : public agent_sessions::AgentLauncher {
 public:
  Result<agent_sessions::SessionStartResult> start_stage_agent_core(
      const platform::AppHandlePtr& app, state::AppState& state, std::string_view task_id, std::string_view stage,
      std::optional<std::string> mode, std::optional<std::string> resume_session_id) override {
    // The namespace qualifier is essential. Without it the name would find this member first and
    // the call would recurse. Note that ready_worktree starts the implementer through the free
    // function directly, so that start does not pass through this class.
    return agent_launch::start_stage_agent_core(app, state, task_id, stage, std::move(mode),
                                                std::move(resume_session_id));
  }
  Result<std::filesystem::path> sync_worktree_before_launch(const std::filesystem::path& root, std::string_view task_id,
                                                            const std::filesystem::path& task_folder,
                                                            records::StateJson& state,
                                                            const platform::AppHandlePtr& app) override {
    // Qualified for the same reason. `state` is passed by reference, so the caller sees the
    // changes the sync makes to it.
    return agent_launch::sync_worktree_before_launch(root, task_id, task_folder, state, app);
  }
  Result<agent_sessions::ChatStartResult> spawn_chat_session(const platform::AppHandlePtr& app, state::AppState& state,
                                                             std::string_view chat_id,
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

// Each call makes a new object, but with no fields any two behave alike. The class is local to
// this file, so callers can reach it only through the AgentLauncher interface.
std::shared_ptr<agent_sessions::AgentLauncher> real_agent_launcher() { return std::make_shared<RealAgentLauncher>(); }

}  // namespace korvane::agent_launch
