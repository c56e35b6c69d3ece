// Starting a review run: the lenses checked, the review checkout pinned, the
// run recorded and one watched agent started per lens in the checkout. A scope
// with nothing to review records a completed run at once and starts nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/shell.h"
#include "records/review/review.h"
#include "store/state/state.h"

namespace korvane::review_agents {

struct LensSession {
  std::string lens;
  std::string session_id;
};

struct ReviewRunStarted {
  std::string review_id;
  std::vector<LensSession> sessions;  // in launch order; empty when there was nothing to review
};

// {"reviewId": …, "sessions": [{"lens": …, "sessionId": …}, …]}, compact.
std::string review_run_started_json(const ReviewRunStarted& started);

// The run and the agents that started; a lens whose agent does not start has
// its leg failed and is left out. Errors: the open project's, the lens texts,
// the checkout's (among them the refusal while a live run reviews another
// commit), "reviews_store_mutex poisoned: …", the scope's, the run's creation
// and move to running, "active_review_runs poisoned: …", and "No review lens
// could be started. {lens}: {error}; …" when no agent started.
Result<ReviewRunStarted> start_review_run(const platform::AppHandlePtr& app, state::AppState& state,
                                          const records::ReviewScope& scope, const std::vector<std::string>& lenses,
                                          records::ReviewTrigger trigger, const std::optional<std::string>& lens_head);

}  // namespace korvane::review_agents
