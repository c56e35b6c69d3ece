// The scope preview command: its argument, the open project's root, and the
// hand-off to the preview, whose answer is the ScopePreview record. No lock is
// taken: the preview only reads, and every store rewrite is a rename.
#include "commands/reviews/preview/scope_preview_commands.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/codec/record.h"
#include "commands/reply/command_area_table.h"
#include "records/review/review_scope.h"
#include "reviews/store/scope_preview.h"
#include "store/state/state.h"
#include "store/app_services/services.h"

namespace korvane::commands {
namespace {

Result<std::string> preview_review_scope(const AreaCall& call) {
  const auto scope = KORVANE_TRY(call.arg<records::ReviewScope>("scope"));
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  return codec::to_compact(
      KORVANE_TRY(reviews::compute_scope_preview(root, scope, call.state.services()->git_time_limits)));
}

constexpr AreaCommand kReviewPreviewCommands[] = {
    {"preview_review_scope", preview_review_scope},
};

}  // namespace

bool dispatch_review_preview_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                     platform::InvokeReply& reply) {
  return dispatch_area_table_on_worker(app, request, reply, kReviewPreviewCommands);
}

}  // namespace korvane::commands
