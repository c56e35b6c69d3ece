// The review-run commands: their argument decoding and the hand-off to the
// review agents, on a worker.
#include "commands/reviews/runs/review_run_commands.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/codec/record.h"
#include "commands/reply/command_area_table.h"
#include "records/review/review.h"
#include "reviews/agents/review_start.h"
#include "reviews/agents/review_sweep.h"
#include "reviews/store/review_store.h"
#include "store/state/state.h"

namespace korvane::commands {
namespace {

// The sweep's problems are warnings only: the listing goes on and reads the
// runs as the sweep and its finalising left them.
Result<std::string> list_reviews(const AreaCall& call) {
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  review_agents::sweep_stale_review_runs(call.app, call.state, root);
  return codec::to_compact(KORVANE_TRY(reviews::load_reviews(root)));
}

Result<std::string> start_review_run(const AreaCall& call) {
  const auto scope = KORVANE_TRY(call.arg<records::ReviewScope>("scope"));
  const auto lenses = KORVANE_TRY(call.arg<std::vector<std::string>>("lenses"));
  const auto trigger = KORVANE_TRY(call.arg<records::ReviewTrigger>("trigger"));
  const auto lens_head = KORVANE_TRY(call.arg<std::optional<std::string>>("lensHead"));
  const review_agents::ReviewRunStarted started =
      KORVANE_TRY(review_agents::start_review_run(call.app, call.state, scope, lenses, trigger, lens_head));
  return review_agents::review_run_started_json(started);
}

constexpr AreaCommand kReviewRunCommands[] = {
    {"list_reviews", list_reviews},
    {"start_review_run", start_review_run},
};

}  // namespace

bool dispatch_review_run_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                 platform::InvokeReply& reply) {
  return dispatch_area_table_on_worker(app, request, reply, kReviewRunCommands);
}

}  // namespace korvane::commands
