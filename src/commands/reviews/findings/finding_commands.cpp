// The findings and coverage commands: thin layers that take the open project's
// root, hold reviews_store_mutex around a finding's move, and hand over to the
// review store. The two listings read without a lock, since every rewrite
// replaces its file by a rename.
#include "commands/reviews/findings/finding_commands.h"

#include <optional>
#include <string>

#include "base/codec/record.h"
#include "commands/reply/command_area_table.h"
#include "records/review/coverage.h"
#include "records/review/finding.h"
#include "reviews/store/coverage_cells.h"
#include "reviews/store/finding_lifecycle.h"
#include "reviews/store/review_set_aside.h"
#include "pipeline/stage_pipeline/review_scope/review_git.h"
#include "store/state/state.h"
#include "store/app_services/services.h"

namespace korvane::commands {
namespace {

Result<std::string> list_findings(const AreaCall& call) {
  const auto status = KORVANE_TRY(call.arg<std::optional<records::FindingStatus>>("status"));
  auto lens = KORVANE_TRY(call.arg<std::optional<std::string>>("lens"));
  auto prefix = KORVANE_TRY(call.arg<std::optional<std::string>>("pathPrefix"));
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  const auto findings = KORVANE_TRY(reviews::query_findings(root, status, std::move(lens), std::move(prefix)));
  return codec::to_compact(findings);
}

// What no run or finding could be read from, so the builder sees review
// records that the lists above leave out.
Result<std::string> get_review_set_aside_lines(const AreaCall& call) {
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  return codec::to_compact(KORVANE_TRY(reviews::review_set_aside_lines(root)));
}

Result<std::string> get_coverage_cells(const AreaCall& call) {
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  return records::serialize_coverage_cells_compact(KORVANE_TRY(reviews::load_coverage_cells(root)));
}

Result<std::string> list_recent_release_tags(const AreaCall& call) {
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  return nlohmann::json(
             KORVANE_TRY(stage_pipeline::list_recent_release_tags(root, call.state.services()->git_time_limits)))
      .dump();
}

// A finding's move under reviews_store_mutex, answered as the moved finding.
Result<std::string> move_finding(const AreaCall& call, std::string id, records::FindingStatus target,
                                 std::optional<std::string> reason, std::optional<std::string> actor) {
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  auto held = KORVANE_TRY(call.state.reviews_store_mutex.lock_or_fail("reviews_store_mutex poisoned: "));
  const records::Finding moved =
      KORVANE_TRY(reviews::apply_finding_transition(root, id, target, std::move(reason), std::move(actor)));
  return codec::to_compact(moved);
}

// dismiss_finding and mark_finding_wont_fix: the reason must be there as a
// text, but may be blank; the move itself refuses a blank one.
Result<std::string> suppress_finding(const AreaCall& call, records::FindingStatus target) {
  std::string id = KORVANE_TRY(call.arg<std::string>("id"));
  std::string reason = KORVANE_TRY(call.arg<std::string>("reason"));
  auto actor = KORVANE_TRY(call.arg<std::optional<std::string>>("actor"));
  return move_finding(call, std::move(id), target, std::move(reason), std::move(actor));
}

Result<std::string> dismiss_finding(const AreaCall& call) {
  return suppress_finding(call, records::FindingStatus::dismissed);
}

Result<std::string> mark_finding_wont_fix(const AreaCall& call) {
  return suppress_finding(call, records::FindingStatus::wont_fix);
}

Result<std::string> transition_finding(const AreaCall& call) {
  std::string id = KORVANE_TRY(call.arg<std::string>("id"));
  const auto target = KORVANE_TRY(call.arg<records::FindingStatus>("to"));
  auto reason = KORVANE_TRY(call.arg<std::optional<std::string>>("reason"));
  auto actor = KORVANE_TRY(call.arg<std::optional<std::string>>("actor"));
  return move_finding(call, std::move(id), target, std::move(reason), std::move(actor));
}

constexpr AreaCommand kReviewFindingCommands[] = {
    {"list_findings", list_findings},
    {"get_review_set_aside_lines", get_review_set_aside_lines},
    {"dismiss_finding", dismiss_finding},
    {"mark_finding_wont_fix", mark_finding_wont_fix},
    {"transition_finding", transition_finding},
    {"get_coverage_cells", get_coverage_cells},
    {"list_recent_release_tags", list_recent_release_tags},
};

}  // namespace

bool dispatch_review_finding_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                     platform::InvokeReply& reply) {
  return dispatch_area_table(app, request, reply, kReviewFindingCommands);
}

}  // namespace korvane::commands
