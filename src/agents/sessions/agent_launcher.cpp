// The installed agent launcher, and the one that answers while none is installed.
#include "agents/sessions/agent_launcher.h"

#include <mutex>
#include <utility>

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

std::mutex launcher_mutex;

std::shared_ptr<AgentLauncher>& installed() {
  static std::shared_ptr<AgentLauncher> launcher = std::make_shared<NoLauncher>();
  return launcher;
}

}  // namespace

void install_agent_launcher(std::shared_ptr<AgentLauncher> launcher) {
  if (!launcher) launcher = std::make_shared<NoLauncher>();
  std::lock_guard held(launcher_mutex);
  installed() = std::move(launcher);
}

std::shared_ptr<AgentLauncher> agent_launcher() {
  std::lock_guard held(launcher_mutex);
  return installed();
}

Result<SessionStartResult> start_stage_agent_core(const platform::AppHandlePtr& app, state::AppState& state,
                                                  std::string_view task_id, std::string_view stage,
                                                  std::optional<std::string> mode,
                                                  std::optional<std::string> resume_session_id) {
  return agent_launcher()->start_stage_agent_core(app, state, task_id, stage, std::move(mode),
                                                  std::move(resume_session_id));
}

Result<std::filesystem::path> sync_worktree_before_launch(const std::filesystem::path& root, std::string_view task_id,
                                                          const std::filesystem::path& task_folder,
                                                          records::StateJson& state,
                                                          const platform::AppHandlePtr& app) {
  return agent_launcher()->sync_worktree_before_launch(root, task_id, task_folder, state, app);
}

Result<ChatStartResult> spawn_chat_session(const platform::AppHandlePtr& app, state::AppState& state,
                                           std::string_view chat_id, std::optional<std::string> resume_session_id) {
  return agent_launcher()->spawn_chat_session(app, state, chat_id, std::move(resume_session_id));
}

Result<BuildStartResult> start_build_agent_session(const platform::AppHandlePtr& app, state::AppState& state,
                                                   std::string_view build_id,
                                                   std::optional<std::string> resume_session_id) {
  return agent_launcher()->start_build_agent_session(app, state, build_id, std::move(resume_session_id));
}

}  // namespace korvane::agent_sessions
