// get_review_taxonomy answers the stored map (the empty map of the four lenses
// when none exists, the load error when it is corrupt); get_curator_status
// answers the curator's status after repairing a run that died.
#include "commands/reviews/curator/review_curator_commands.h"

#include <array>
#include <filesystem>
#include <string>

#include "commands/reply/command_area_table.h"
#include "knowledge/curator/curator_status_changes.h"
#include "records/review/curator_status.h"
#include "records/review/taxonomy.h"
#include "reviews/store/taxonomy_store.h"
#include "store/state/state.h"

namespace korvane::commands {
namespace {

Result<std::string> get_review_taxonomy(const AreaCall& call) {
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  const auto taxonomy = KORVANE_TRY(reviews::load_taxonomy(root));
  return records::serialize_taxonomy_response(taxonomy.value_or(records::empty_taxonomy()));
}

Result<std::string> get_curator_status(const AreaCall& call) {
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  return records::serialize_curator_status_compact(curator::get_curator_status(call.state, root));
}

constexpr std::array<AreaCommand, 2> kReviewCuratorCommands{{
    {"get_review_taxonomy", get_review_taxonomy},
    {"get_curator_status", get_curator_status},
}};

}  // namespace

bool dispatch_review_curator_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                     platform::InvokeReply& reply) {
  return dispatch_area_table(app, request, reply, kReviewCuratorCommands);
}

}  // namespace korvane::commands
