// The launcher of the state's services, and the one that answers when it has none.
#include "agents/sessions/agent_launcher.h"

#include <utility>

#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::agent_sessions {
namespace {

class NoLauncher final : public AgentLauncher {
 public:
  Result<SessionStartResult> start_stage_agent_core(const platform::AppHandlePtr&, state::AppState&, std::string_view,
                                                    std::string_view, std::optional<std::string>,
                                                    std::optional<std::string>) override {
    return fail(std::string(kNoAgentLauncher));
  }
  Result<std::filesystem::path> sync_worktree_before_launch(const std::filesystem::path&, std::string_view,
                                                            const std::filesystem::path&, records::StateJson&,
                                                            const platform::AppHandlePtr&) override {
    return fail(std::string(kNoAgentLauncher));
  }
  Result<ChatStartResult> spawn_chat_session(const platform::AppHandlePtr&, state::AppState&, std::string_view,
                                             std::optional<std::string>) override {
    return fail(std::string(kNoAgentLauncher));
  }
  Result<BuildStartResult> start_build_agent_session(const platform::AppHandlePtr&, state::AppState&, std::string_view,
                                                     std::optional<std::string>) override {
    return fail(std::string(kNoAgentLauncher));
  }
};

std::shared_ptr<AgentLauncher> launcher_of(const app_services::Services& services) {
  if (services.launcher) return services.launcher;
  static const auto& none = *new std::shared_ptr<AgentLauncher>(std::make_shared<NoLauncher>());
  return none;
}

}  // namespace

std::shared_ptr<AgentLauncher> agent_launcher(const state::AppState& state) { return launcher_of(*state.services()); }

Result<SessionStartResult> start_stage_agent_core(const platform::AppHandlePtr& app, state::AppState& state,
                                                  std::string_view task_id, std::string_view stage,
                                                  std::optional<std::string> mode,
                                                  std::optional<std::string> resume_session_id) {
  return agent_launcher(state)->start_stage_agent_core(app, state, task_id, stage, std::move(mode),
                                                       std::move(resume_session_id));
}

Result<std::filesystem::path> sync_worktree_before_launch(const std::filesystem::path& root, std::string_view task_id,
                                                          const std::filesystem::path& task_folder,
                                                          records::StateJson& state,
                                                          const platform::AppHandlePtr& app) {
  return launcher_of(*state::services_of(app))->sync_worktree_before_launch(root, task_id, task_folder, state, app);
}

Result<ChatStartResult> spawn_chat_session(const platform::AppHandlePtr& app, state::AppState& state,
                                           std::string_view chat_id, std::optional<std::string> resume_session_id) {
  return agent_launcher(state)->spawn_chat_session(app, state, chat_id, std::move(resume_session_id));
}

Result<BuildStartResult> start_build_agent_session(const platform::AppHandlePtr& app, state::AppState& state,
                                                   std::string_view build_id,
                                                   std::optional<std::string> resume_session_id) {
  return agent_launcher(state)->start_build_agent_session(app, state, build_id, std::move(resume_session_id));
}

}  // namespace korvane::agent_sessions
