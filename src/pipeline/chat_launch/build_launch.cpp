// Build agent starts: checks, the build's own worktree, the spawn there, the
// registration, the event.
#include "pipeline/chat_launch/chat_launch.h"

#include <filesystem>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "pipeline/chat_launch/agent_start_gate.h"
#include "pipeline/chat_launch/denied_tools.h"
#include "pipeline/chat_launch/session_texts.h"
#include "store/config/config_file.h"
#include "agents/pty/stage_spawn_params.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "git/worktree/repo_queries.h"
#include "git/worktree/task_worktree.h"
#include "git/worktree/worktree_create.h"

namespace korvane::chat_launch {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBuildStage = "build";

bool names_other_folder(std::string_view build_id) {
  return build_id.find('/') != std::string_view::npos || build_id.find('\\') != std::string_view::npos ||
         build_id.find("..") != std::string_view::npos;
}

// The build's own worktree: reused as it is when the folder exists (no git runs
// then), otherwise made from the branch checked out in the project root. A
// link in its place is refused: the agent would run wherever it points.
Result<fs::path> build_worktree(const fs::path& root, std::string_view build_id,
                                const worktree::GitTimeLimits& limits) {
  KORVANE_TRY(worktree::refuse_linked_task_worktree(root, build_id));
  const fs::path folder = worktree::task_worktree_path(root, build_id);
  std::error_code error;
  if (fs::is_directory(folder, error)) return folder;
  const std::string base = KORVANE_TRY(worktree::current_branch(root, limits));
  auto made = KORVANE_TRY(
      worktree::create_worktree(root, build_id, base, config::stored_worktree_assets(root / ".korvane"), limits));
  return made.worktree_path;
}

}  // namespace

Result<agent_sessions::BuildStartResult> launch_build_session(const platform::AppHandlePtr& app, state::AppState& state,
                                                              std::string_view build_id,
                                                              std::optional<std::string> resume_session_id) {
  if (trim_white_space(sanitize_utf8(build_id)).empty()) return fail(std::string("build_id must not be empty"));
  // The id names a folder below .korvane-worktrees; a NUL would cut the path short.
  if (names_other_folder(build_id) || build_id.find('\0') != std::string_view::npos)
    return fail("invalid build_id: " + std::string(build_id));
  const auto resume = KORVANE_TRY(resume_session_id_of(resume_session_id));
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  const auto start = KORVANE_TRY(enter_agent_start(state, build_id, kBuildStage));
  if (start.live) return agent_sessions::BuildStartResult{*start.live, std::string(build_id)};
  KORVANE_TRY(check_session_cap(state));
  const fs::path worktree = KORVANE_TRY(build_worktree(root, build_id, state.services()->git_time_limits));

  pty::StageSpawnParams params;
  params.cwd = worktree;
  params.task_id = std::string(build_id);
  params.stage = std::string(kBuildStage);
  params.system_prompt = build_system_prompt(build_id);
  params.permission_mode = "bypassPermissions";
  params.max_turns = kAgentMaxTurns;
  params.mcp_binding = mcp_binding_when_serving(state, std::string(kBuildStage), std::string(kBuildStage));
  if (params.mcp_binding) params.mcp_binding->build_id = std::string(build_id);
  params.disallowed_tools = orchestration_denied_tools();
  params.held_while_running = start.claim;

  agent_sessions::BuildStartResult started{KORVANE_TRY(start_registered_agent(app, state, params, resume)),
                                           std::string(build_id)};
  emit_now(app, "korvane:build-started", {{"buildId", started.build_id}, {"sessionId", started.session_id}});
  return started;
}

}  // namespace korvane::chat_launch
