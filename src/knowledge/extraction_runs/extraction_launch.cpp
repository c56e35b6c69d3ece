// The shared steps of an extraction run's start.
#include "knowledge/extraction_runs/extraction_launch.h"

#include <map>
#include <memory>
#include <utility>

#include "agents/docs/agent_model.h"
#include "agents/sessions/session_limits.h"
#include "base/error_prefixes.h"
#include "pipeline/chat_launch/agent_start_gate.h"
#include "store/state/pty_lock_error.h"
#include "store/state/state.h"

namespace korvane::extraction_runs {
namespace {

constexpr std::uint32_t kExtractorMaxTurns = 200;
// No extractor runs unbounded: an agent wedged in a tool that never returns is
// stopped here, and its monitor then settles the run as for any agent that ended.
constexpr std::uint64_t kExtractorMaxRuntimeSecs = 3600;

}  // namespace

agent_cli::ClaudeSigninStatus probe_agent_cli(const std::filesystem::path& root) {
  return agent_cli::probe_claude_signin(root);
}

std::string signin_refusal_status_error(std::string_view reason) { return "signin_unconfirmed:" + std::string(reason); }

std::string signin_refusal_error(std::string_view reason) {
  return error_prefix::with_prefix(error_prefix::kSigninUnconfirmed,
                                   "sign-in not confirmed (" + std::string(reason) + ")");
}

namespace {

// One mutex per project and kind for the life of the state: a handful of
// projects and three kinds, so the table stays small.
struct RunStarts {
  std::mutex table_mutex;
  std::map<std::string, std::unique_ptr<std::mutex>, std::less<>> starts;
};

}  // namespace

std::unique_lock<std::mutex> hold_run_start(state::AppState& state, const std::filesystem::path& korvane,
                                            std::string_view kind) {
  auto& run_starts = state.kept.get<RunStarts>();
  std::mutex* start = nullptr;
  // The table's lock is let go before the start's is taken: the two never nest.
  {
    std::lock_guard table(run_starts.table_mutex);
    const std::string key = std::filesystem::weakly_canonical(korvane).string() + '\n' + std::string(kind);
    auto& slot = run_starts.starts[key];
    if (!slot) slot = std::make_unique<std::mutex>();
    start = slot.get();
  }
  return std::unique_lock(*start);
}

Result<void> check_still_open(state::AppState& state, const std::filesystem::path& root) {
  auto open = state.current_repo_path();
  if (!open || *open != root) return fail("The open project changed during the sign-in check");
  return {};
}

Result<bool> session_registered(state::AppState& state, const std::string& session_id) {
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return fail(state::agent_pty_manager_lock_error(std::move(manager)));
  return static_cast<bool>(manager->get_session(session_id));
}

Result<void> check_agent_slots(state::AppState& state) {
  const std::uint32_t cap = agent_sessions::max_concurrent_sessions(state);
  const std::size_t live = KORVANE_TRY(chat_launch::live_session_count(state));
  if (live >= cap)
    return fail("All agent slots busy (" + std::to_string(live) + "/" + std::to_string(cap) + "). Retry later.");
  return {};
}

pty::StageSpawnParams extraction_spawn_params(state::AppState& state, const std::filesystem::path& root,
                                              std::string_view stage, std::string_view role, std::string initial_prompt,
                                              std::string system_prompt) {
  const auto model = agent_docs::extract_agent_model(role);
  pty::StageSpawnParams params;
  params.cwd = root;
  params.task_id = std::string(stage);
  params.stage = std::string(stage);
  params.prompt = std::move(initial_prompt);
  params.system_prompt = std::move(system_prompt);
  params.permission_mode = "bypassPermissions";
  params.max_turns = kExtractorMaxTurns;
  params.mcp_binding = chat_launch::mcp_binding_when_serving(state, std::string(stage), std::string(role));
  params.print_mode = true;
  params.model = model.model.value_or("sonnet");
  params.effort = model.effort.value_or("medium");
  params.exclude_dynamic_sections = true;
  params.max_runtime_secs = kExtractorMaxRuntimeSecs;
  return params;
}

}  // namespace korvane::extraction_runs
