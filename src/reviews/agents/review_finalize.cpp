// Finalising a settled run and launching its summariser.
#include "reviews/agents/review_finalize.h"

#include <algorithm>
#include <optional>

#include "agents/docs/agent_model.h"
#include "agents/docs/builtin_agent_documents.h"
#include "agents/monitors/watched_launch.h"
#include "pipeline/chat_launch/agent_start_gate.h"
#include "base/logging/log.h"
#include "reviews/agents/review_health.h"
#include "reviews/agents/review_watchers.h"
#include "reviews/store/review_runs.h"
#include "reviews/store/review_store.h"

namespace korvane::review_agents {
namespace {

constexpr std::string_view kFinalizeTarget = "korvane_lib::review_agents";
constexpr std::string_view kSummaryRole = "review-summary";

bool has_settled(records::ReviewRunStatus status) {
  return status != records::ReviewRunStatus::pending && status != records::ReviewRunStatus::running;
}

// The run after its fallback report was stored, with the findings the report
// counted; none when there is nothing (more) to do or a step failed.
struct Finalised {
  records::Review run;
  std::vector<records::Finding> findings;
};

std::optional<Finalised> store_fallback_report(state::AppState& state, const std::filesystem::path& root,
                                               const std::string& review_id) {
  auto held = state.reviews_store_mutex.lock();
  if (held.poisoned()) {
    logging::log_warn(kFinalizeTarget, "Warning: reviews_store_mutex poisoned finalising " + review_id + ": " +
                                           std::string(kPoisonedLockText));
    return std::nullopt;
  }
  // The look for a report and the fallback's write are one change for other processes too.
  auto files = reviews::lock_review_files(root);
  if (!files) {
    logging::log_warn(kFinalizeTarget,
                      "Warning: failed to lock the review store finalising " + review_id + ": " + files.error());
    return std::nullopt;
  }
  auto runs = reviews::load_reviews_to_change(root);
  if (!runs) return std::nullopt;
  auto run = std::find_if(runs->begin(), runs->end(), [&](const records::Review& r) { return r.id == review_id; });
  if (run == runs->end() || !has_settled(run->status) || run->report) return std::nullopt;
  Finalised done{*run, findings_of_run(root, review_id)};
  auto stored = reviews::store_review_report(root, review_id, summarize_review_health(done.run, done.findings),
                                             records::ReviewReportSource::fallback);
  if (!stored) {
    logging::log_warn(kFinalizeTarget,
                      "Warning: failed to store fallback report for review " + review_id + ": " + stored.error());
    return std::nullopt;
  }
  return done;
}

std::string summariser_prompt(const records::Review& run, const std::vector<records::Finding>& findings) {
  const std::vector<std::string> unfinished = unfinished_lenses(run);
  const std::string coverage_note =
      unfinished.empty()
          ? std::string()
          : "\n\n## Coverage note\n\n" + join_lens_names(unfinished) +
                " did not finish, so that lens's coverage is missing from this run — say so in your summary.";
  return "# Review report for run " + run.id + "\n\nThis run reviewed its scope through " +
         join_lens_names(completed_lenses(run)) +
         ". Write the short, plain-language opening summary for its report — what, if anything, deserves a "
         "reader's attention this week — then submit it with `korvane_submit_review_report` using `review_id` \"" +
         run.id +
         "\". Base it only on the merged findings below; do not invent anything not listed.\n\n## Merged findings\n\n" +
         review_findings_digest(run, findings) + coverage_note;
}

void start_summariser(const platform::AppHandlePtr& app, state::AppState& state, const std::filesystem::path& root,
                      const Finalised& done) {
  pty::StageSpawnParams params = summariser_launch(root, done.run, done.findings);
  params.mcp_binding =
      chat_launch::mcp_binding_when_serving(state, std::string(kSummaryRole), std::string(kSummaryRole));
  if (params.mcp_binding) params.mcp_binding->review_id = done.run.id;
  // Only the terminal manager's own limit applies: the lens agent whose
  // completion finalises the run is still live here, and so may be the others
  // until their watchers stop them, so the configured cap would refuse the
  // summariser of nearly every run that filled it.
  auto launched = agent_monitors::launch_watched_agent(app, state, params, [&](const std::string& session_id) {
    return start_review_summariser_watcher(app, root, done.run.id, session_id);
  });
  if (!launched)
    logging::log_warn(kFinalizeTarget,
                      "Warning: failed to spawn review summariser for " + done.run.id + ": " + launched.error());
}

}  // namespace

pty::StageSpawnParams summariser_launch(const std::filesystem::path& root, const records::Review& run,
                                        const std::vector<records::Finding>& findings) {
  const agent_docs::AgentModel model = agent_docs::extract_agent_model(kSummaryRole);
  pty::StageSpawnParams params;
  params.cwd = root;
  params.task_id = run.id;
  params.stage = std::string(kSummaryRole);
  params.prompt = summariser_prompt(run, findings);
  params.system_prompt = std::string(agent_docs::builtin_agent_document(kSummaryRole).value_or(""));
  params.permission_mode = "bypassPermissions";
  params.max_turns = 200;
  // It needs one tool call, and it runs in the builder's own tree: no writing, no shell.
  params.disallowed_tools =
      std::vector<std::string>{"Edit", "Write", "MultiEdit", "NotebookEdit", "WebSearch", "WebFetch", "Bash"};
  params.print_mode = true;
  params.max_retries = 0;
  params.model = model.model.value_or("sonnet");
  params.effort = model.effort.value_or("medium");
  params.exclude_dynamic_sections = true;
  return params;
}

void finalize_review_run(const platform::AppHandlePtr& app, const std::filesystem::path& root,
                         std::string_view review_id) {
  auto state = app ? app->state<state::AppState>() : nullptr;
  if (!state) return;
  const std::optional<Finalised> done = store_fallback_report(*state, root, std::string(review_id));
  if (done && done->run.status == records::ReviewRunStatus::completed) start_summariser(app, *state, root, *done);
}

}  // namespace korvane::review_agents
