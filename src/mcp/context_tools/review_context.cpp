// korvane_get_review_context: one review run's briefing for one lens. The run
// is found, its scope resolved against the review checkout (the project root
// while there is none) and the briefing built from the store, all without the
// store's lock: each file is replaced by a rename, so every read sees it whole.
#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "mcp/context_tools/context_tools.h"
#include "mcp/tools/tool_arguments.h"
#include "reviews/store/review_briefing.h"
#include "reviews/store/review_checkout.h"
#include "reviews/store/review_store.h"
#include "pipeline/stage_pipeline/review_scope/review_scope.h"
#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::mcp {

ToolOutcome get_review_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  const std::string review_id = KORVANE_TRY(required_string_arg(arguments, "review_id"));
  std::optional<std::string> lens = optional_string_arg(arguments, "lens");
  if (lens) lens = std::string(trim_white_space(*lens));
  if (lens && lens->empty()) lens.reset();

  const auto state = KORVANE_TRY(context_state(app));
  const std::filesystem::path root = KORVANE_TRY(context_project_root(app));
  const auto reviews = KORVANE_TRY(reviews::load_reviews(root));
  const auto review =
      std::find_if(reviews.begin(), reviews.end(), [&](const records::Review& run) { return run.id == review_id; });
  if (review == reviews.end()) return fail("Review not found: " + review_id);

  const std::filesystem::path base = reviews::review_base_checkout_dir(root).value_or(root);
  const auto taxonomy = [&root] { return stage_pipeline::read_review_taxonomy(root); };
  const auto scope = KORVANE_TRY(
      stage_pipeline::resolve_review_scope(root, base, review->scope, state->services()->git_time_limits, taxonomy));
  return tool_text_result(KORVANE_TRY(reviews::build_review_run_context(*state, root, *review, scope, lens)));
}

}  // namespace korvane::mcp
