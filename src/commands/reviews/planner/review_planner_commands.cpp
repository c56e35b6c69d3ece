// The planner's command table. Starting an agent waits on the agent CLI's
// version check and the spawn, so the table runs on a shell worker, never on
// the main thread.
#include "commands/reviews/planner/review_planner_commands.h"

#include <algorithm>
#include <string>

#include "base/codec/record.h"
#include "commands/reply/command_area_table.h"
#include "commands/reply/command_reply.h"
#include "reviews/planner/review_planner.h"
#include "store/state/state.h"

namespace korvane::commands {
namespace {

Result<std::string> start_review_planner_command(const AreaCall& call) {
  const std::string text = KORVANE_TRY(call.arg<std::string>("text"));
  const auto started = KORVANE_TRY(review_planner::start_review_planner(call.app, call.state, text));
  return codec::to_compact(started);
}

constexpr AreaCommand kReviewPlanner[] = {
    {"start_review_planner", start_review_planner_command},
};

}  // namespace

bool dispatch_review_planner_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                     platform::InvokeReply& reply) {
  return dispatch_area_table_on_worker(app, request, reply, kReviewPlanner);
}

}  // namespace korvane::commands
