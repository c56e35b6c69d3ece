// The planner's start: the request checked, the launch values, the watched
// launch, and the plan failed when its watcher cannot start.
#include "reviews/planner/review_planner.h"

#include <optional>
#include <vector>

#include "agents/docs/agent_model.h"
#include "agents/docs/builtin_agent_documents.h"
#include "agents/monitors/watched_launch.h"
#include "base/ids.h"
#include "base/utf8.h"
#include "reviews/planner/plan_events.h"
#include "reviews/planner/planner_prompt.h"
#include "reviews/planner/planner_texts.h"
#include "reviews/planner/planner_watch.h"
#include "store/state/state.h"

namespace korvane::review_planner {
namespace {

// Checks the request, finds the repo, makes a plan id and launches the agent with a callback that
// starts its watcher. The plan id ties the steps together: planner_launch puts it in the prompt,
// the task id and the MCP binding, and the watcher settles the plan under it, so it has to exist
// before the launch. A launch error goes back to the caller, and a failed watcher also settles the
// plan.
pty::StageSpawnParams planner_launch(state::AppState& state, const std::filesystem::path& root, std::string_view text,
                                     const std::string& plan_id) {
  const std::string role(kReviewPlannerRole);
  const agent_docs::AgentModel model = agent_docs::extract_agent_model(role);
  pty::StageSpawnParams params;
  params.cwd = root;
  params.task_id = plan_id;
  params.stage = role;
  params.prompt = review_planner_prompt(text, plan_id);
  // A role without a built-in document gets an empty system prompt; the start does not fail for
  // it.
  params.system_prompt = std::string(agent_docs::builtin_agent_document(role).value_or(""));
  params.permission_mode = "bypassPermissions";
  params.max_turns = kPlannerMaxTurns;
  // Without a running server the agent starts all the same; it cannot submit,
  // and its watcher reports that no plan came.
  if (state.mcp_port() && state.mcp_token())
    params.mcp_binding =
        agent_tokens::AgentBinding{.task_id = std::nullopt, .stage = role, .role = role, .plan_id = plan_id};
  params.disallowed_tools = std::vector<std::string>(kPlannerDeniedTools.begin(), kPlannerDeniedTools.end());
  params.idle_timeout_secs = 0;
  params.max_runtime_secs = 0;
  params.print_mode = true;
  params.max_retries = 0;
  // The two fallbacks apply separately: a role that sets only a model keeps it and gets medium
  // effort.
  params.model = model.model.value_or("sonnet");
  params.effort = model.effort.value_or("medium");
  params.exclude_dynamic_sections = true;
  return params;
}

}  // namespace

Result<ReviewPlannerStarted> start_review_planner(const platform::AppHandlePtr& app, state::AppState& state,
                                                  std::string_view text, const PlannerStartSteps& steps) {
  // Trimming serves this check alone; the prompt receives the text with its outer white space.
  if (trim_white_space(text).empty()) return fail(std::string(kEmptyReviewRequest));
  const std::filesystem::path root = KORVANE_TRY(state.current_repo_path());
  const std::string plan_id = steps.new_plan_id ? steps.new_plan_id() : new_ulid();
  const pty::StageSpawnParams params = planner_launch(state, root, text, plan_id);

  // Tells a failed watcher from an earlier launch error. It stays false when the launch fails
  // before the callback runs.
  bool watch_failed = false;
  // The callback captures locals by reference, so it must run before launch_watched_agent returns;
  // the flag is read right after.
  auto session_id =
      agent_monitors::launch_watched_agent(app, state, params, [&](const std::string& session) -> Result<void> {
        auto watching = steps.start_watch ? steps.start_watch(app, plan_id, session)
                                          : start_review_planner_watch(app, plan_id, session);
        watch_failed = !watching;
        return watching;
      });
  if (!session_id) {
    // The agent has been killed already; nobody would ever settle its plan.
    if (watch_failed) settle_planner_run(app, state, plan_id, kPlannerEndedWithoutPlan);
    // Both kinds of failure return the launch's error. When the watcher was never tried, no plan
    // is settled here and this error is the only answer from this function.
    return fail(session_id.error());
  }
  return ReviewPlannerStarted{*session_id, plan_id};
}

}  // namespace korvane::review_planner
