// The body of start_review_run: checks, checkout, run record, lens launches.
#include "reviews/agents/review_start.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <variant>

#include <nlohmann/json.hpp>

#include "agents/monitors/watched_launch.h"
#include "pipeline/chat_launch/agent_start_gate.h"
#include "store/config/config_settings.h"
#include "base/logging/log.h"
#include "reviews/agents/lens_agent.h"
#include "reviews/agents/review_finalize.h"
#include "reviews/agents/review_health.h"
#include "reviews/agents/review_lenses.h"
#include "reviews/agents/review_sessions.h"
#include "reviews/agents/review_watchers.h"
#include "reviews/store/review_checkout.h"
#include "reviews/store/review_failure_report.h"
#include "reviews/store/review_runs.h"
#include "reviews/store/review_store.h"
#include "pipeline/stage_pipeline/review_scope/review_scope.h"
#include "git/worktree/repo_queries.h"
#include "store/app_services/services.h"

namespace korvane::review_agents {
namespace {

namespace fs = std::filesystem;
using records::ReviewRunStatus;

// Starts a review run and hands back the sessions of the agents that came up. start_review_run
// validates the lenses, then record_run pins the checkout, writes the run record and enters the
// run in active_review_runs; after that the lenses are launched in turn, and give_up_lens cleans
// up after a failed launch. Run records are changed under reviews_store_mutex, while the registry
// has its own lock. Where record_run holds several locks together, it takes the checkout mutex
// first, then the store, then the registry. A scope with nothing to review ends inside record_run,
// without agents.
constexpr std::string_view kStartTarget = "korvane_lib::review_agents";
constexpr std::string_view kStampFailedKey = "reviews.run.stampReviewedBaseFailed";
constexpr std::string_view kStampFailedText = "Failed to record the reviewed base branch and commit on a new run.";

// The commit that a run still in flight reads in the checkout, when there is one.
Result<std::optional<std::string>> commit_under_review(state::AppState& state, const fs::path& root) {
  std::set<std::string> live;
  {
    auto runs = KORVANE_TRY(state.active_review_runs.lock_or_fail("active_review_runs poisoned: "));
    for (const auto& [id, lenses] : *runs) live.insert(id);
  }
  if (live.empty()) return std::optional<std::string>();
  const std::vector<records::Review> runs = KORVANE_TRY(reviews::load_reviews(root));
  // All three must hold: a run in the registry may have settled in the store already, and one
  // without a recorded commit has none to offer.
  for (const auto& run : runs)
    if (live.contains(run.id) && run.status == ReviewRunStatus::running && run.reviewed_commit)
      return run.reviewed_commit;
  return std::optional<std::string>();
}

void stamp_base(const fs::path& root, const std::string& id, const reviews::ReviewCheckout& checkout) {
  auto stamped =
      reviews::stamp_reviewed_base(root, id, checkout.commit, std::optional<std::string_view>(checkout.branch));
  if (stamped) return;
  logging::log_warn(kStartTarget, "Warning: failed to record the reviewed base for run " + id + ": " + stamped.error());
  reviews::report_review_failure(kStampFailedKey, kStampFailedText);
}

// Created, stamped and running, under reviews_store_mutex held by the caller.
Result<records::Review> record_running_run(const fs::path& root, const records::ReviewScope& scope,
                                           const std::vector<std::string>& lenses, records::ReviewTrigger trigger,
                                           const reviews::ReviewCheckout& checkout) {
  const records::Review created = KORVANE_TRY(reviews::create_review_run(root, scope, lenses, trigger));
  stamp_base(root, created.id, checkout);
  // Returns the record after the transition, not created, which predates the stamp and the new
  // status.
  return reviews::transition_review_run(root, created.id, ReviewRunStatus::running);
}

// Nothing to review: every leg runs and completes at once, and the run keeps
// the nothing-to-flag sentence as its report. No agent, no summariser.
Result<ReviewRunStarted> record_nothing_to_review(const fs::path& root, const records::ReviewScope& scope,
                                                  const std::vector<std::string>& lenses,
                                                  records::ReviewTrigger trigger,
                                                  const reviews::ReviewCheckout& checkout) {
  records::Review run = KORVANE_TRY(record_running_run(root, scope, lenses, trigger, checkout));
  for (const auto& lens : lenses) {
    KORVANE_TRY(reviews::transition_review_leg(root, run.id, lens, ReviewRunStatus::running));
    // Keeps the record from the latest completion, so after the loop run has the final leg
    // statuses that summarize_review_health reads.
    run = KORVANE_TRY(reviews::complete_review_leg(root, run.id, lens)).run;
  }
  auto stored = reviews::store_review_report(root, run.id, summarize_review_health(run, {}),
                                             records::ReviewReportSource::fallback);
  // The legs are completed by now, so a report that cannot be stored is a warning and the start
  // still succeeds.
  if (!stored)
    logging::log_warn(kStartTarget, "Warning: failed to store fallback report for nothing-to-review run " + run.id +
                                        ": " + stored.error());
  return ReviewRunStarted{run.id, {}};
}

// The run as it stands once its checkout is pinned and it is registered as in
// flight; or the finished result of a run with nothing to review.
struct Recorded {
  records::Review run;
  reviews::ReviewCheckout checkout;
  // When set, run is an empty record and must not be used, so this is tested first.
  std::optional<ReviewRunStarted> finished;
};

Result<Recorded> record_run(state::AppState& state, const fs::path& root, const records::ReviewScope& scope,
                            const std::vector<std::string>& lenses, records::ReviewTrigger trigger) {
  const worktree::GitTimeLimits limits = state.services()->git_time_limits;
  const std::string base =
      config::resolve_base_branch(root / ".korvane", [&] { return worktree::current_branch(root, limits); });
  // From the look at the runs in flight to this run's registration, so no
  // other start moves the checkout in between.
  std::lock_guard checkout_held(reviews::review_checkout_mutex());
  const std::optional<std::string> live_commit = KORVANE_TRY(commit_under_review(state, root));
  reviews::ReviewCheckout checkout = KORVANE_TRY(reviews::prepare_review_checkout(root, base, live_commit, limits));

  // Held to the end of the function, across the registry lock below. Code that holds the registry
  // lock must therefore not wait for this one, or the two could block each other.
  auto store_held = KORVANE_TRY(state.reviews_store_mutex.lock_or_fail("reviews_store_mutex poisoned: "));
  const stage_pipeline::ResolvedReviewScope resolved =
      KORVANE_TRY(stage_pipeline::resolve_review_scope(root, checkout.path, scope, limits));
  // A freeform scope goes on to the agents even when it resolves to no paths; for the other scopes
  // an empty list means nothing to review.
  if (resolved.paths.empty() && !std::holds_alternative<records::ScopeFreeform>(scope)) {
    ReviewRunStarted finished = KORVANE_TRY(record_nothing_to_review(root, scope, lenses, trigger, checkout));
    return Recorded{{}, std::move(checkout), std::move(finished)};
  }
  records::Review run = KORVANE_TRY(record_running_run(root, scope, lenses, trigger, checkout));
  {
    auto registry = KORVANE_TRY(state.active_review_runs.lock_or_fail("active_review_runs poisoned: "));
    std::map<std::string, std::string> sessions;
    // The lenses get an empty session id up front. unregister_review_session drops a run once its
    // last lens is gone, so a lens that ends while others are still being launched must find their
    // entries in place.
    for (const auto& lens : run.lenses) sessions[lens] = std::string();
    (*registry)[run.id] = std::move(sessions);
  }
  return Recorded{std::move(run), std::move(checkout), std::nullopt};
}

// Once the lens's session is registered: its id in the registry, its leg
// running, its watcher started (whose failure stops the agent).
Result<void> adopt_lens_session(const platform::AppHandlePtr& app, state::AppState& state, const fs::path& root,
                                const std::string& review_id, const std::string& lens, const std::string& session_id) {
  {
    // A poisoned lock or a vanished entry is passed over: the session already exists, and the
    // run's entry is not created anew.
    auto registry = state.active_review_runs.lock();
    if (!registry.poisoned()) {
      auto entry = registry->find(review_id);
      if (entry != registry->end()) entry->second[lens] = session_id;
    }
  }
  {
    auto held = state.reviews_store_mutex.lock();
    if (!held.poisoned()) {
      auto running = reviews::transition_review_leg(root, review_id, lens, ReviewRunStatus::running);
      if (!running)
        logging::log_warn(kStartTarget, "Warning: failed to mark " + lens + " leg running: " + running.error());
    }
  }
  // Both locks are released by their scopes before the watcher starts, and its result alone is
  // returned.
  return start_review_leg_watcher(app, root, review_id, lens, session_id);
}

Result<std::string> launch_lens_agent(const platform::AppHandlePtr& app, state::AppState& state, const fs::path& root,
                                      const Recorded& recorded, const std::string& lens,
                                      const std::optional<std::string>& lens_head) {
  // Checked anew for each lens, so a cap reached midway turns away later lenses while those
  // already started are left alone.
  KORVANE_TRY(chat_launch::check_session_cap(state));
  pty::StageSpawnParams params = lens_launch(recorded.checkout.path, recorded.run.id, lens, lens_head);
  params.mcp_binding = chat_launch::mcp_binding_when_serving(state, "review-run", "review-" + lens);
  // Having no binding is not an error here; the launch goes ahead without one.
  if (params.mcp_binding) {
    params.mcp_binding->review_id = recorded.run.id;
    params.mcp_binding->lens = lens;
  }
  return agent_monitors::launch_watched_agent(app, state, params, [&](const std::string& session_id) {
    return adopt_lens_session(app, state, root, recorded.run.id, lens, session_id);
  });
}

// A lens whose agent did not start: out of the registry, its leg failed. True
// when that failure was the run's last open leg, so the run has settled.
bool give_up_lens(state::AppState& state, const fs::path& root, const std::string& review_id, const std::string& lens) {
  // Comes first and under its own lock, so the removal is tried even when the store lock is
  // poisoned, and the registry lock is not held while waiting for the store.
  unregister_review_session(state, review_id, lens);
  auto held = state.reviews_store_mutex.lock();
  if (held.poisoned()) return false;
  auto failed = reviews::fail_review_leg(root, review_id, lens);
  return failed && failed->settled_now;
}

}  // namespace

std::string review_run_started_json(const ReviewRunStarted& started) {
  // Made an array explicitly, since a default JSON value would print null, not [], for no
  // sessions. The ordered type keeps keys in insertion order.
  nlohmann::ordered_json sessions = nlohmann::ordered_json::array();
  for (const auto& session : started.sessions)
    sessions.push_back({{"lens", session.lens}, {"sessionId", session.session_id}});
  const nlohmann::ordered_json value{{"reviewId", started.review_id}, {"sessions", std::move(sessions)}};
  // The indent of -1 gives one compact line; the replace handler swaps invalid UTF-8 for U+FFFD
  // where the default would throw.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<ReviewRunStarted> start_review_run(const platform::AppHandlePtr& app, state::AppState& state,
                                          const records::ReviewScope& scope, const std::vector<std::string>& lenses,
                                          records::ReviewTrigger trigger, const std::optional<std::string>& lens_head) {
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  // Checked before the checkout is touched, so a wrong lens list moves nothing.
  const std::vector<std::string> validated = KORVANE_TRY(validate_review_lenses(lenses));
  Recorded recorded = KORVANE_TRY(record_run(state, root, scope, validated, trigger));
  if (recorded.finished) return std::move(*recorded.finished);

  ReviewRunStarted started{recorded.run.id, {}};
  std::vector<std::string> failures;
  // Set once a failed launch was the last open leg. In the loop give_up_lens stands left of the
  // ||, because the other way round a true flag would skip it and leave later failed lenses
  // registered.
  bool settled_by_failure = false;
  for (const auto& lens : validated) {
    auto session = launch_lens_agent(app, state, root, recorded, lens, lens_head);
    if (session) {
      started.sessions.push_back({lens, std::move(*session)});
      continue;
    }
    failures.push_back(lens + ": " + session.error());
    // The other lenses may have ended already: then this failure settles the run.
    settled_by_failure = give_up_lens(state, root, recorded.run.id, lens) || settled_by_failure;
  }
  // Called with no lock held, since finalize_review_run takes the store mutex itself. With no
  // session it is tried even if settled_by_failure is false, as when marking a leg failed went
  // wrong; a run that has not settled is left alone there.
  if (started.sessions.empty() || settled_by_failure) finalize_review_run(app, root, recorded.run.id);
  // One started lens is enough for success; the failures are joined for the message only when none
  // started, as in "a: x; b: y".
  if (started.sessions.empty()) {
    std::string joined;
    for (const auto& failure : failures) joined += (joined.empty() ? "" : "; ") + failure;
    return fail("No review lens could be started. " + joined);
  }
  return started;
}

}  // namespace korvane::review_agents
