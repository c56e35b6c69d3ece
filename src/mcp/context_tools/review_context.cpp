// korvane_get_review_context: one review run's briefing for one lens. The run
// is found and its scope resolved here; the briefing itself comes from the
// review runs' builder, which is not built yet.
#include <algorithm>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "mcp/context_tools/context_tools.h"
#include "mcp/tools/tool_arguments.h"
#include "reviews/review_store.h"
#include "stage_pipeline/review_scope/review_scope.h"

namespace korvane::mcp {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReviewBriefingsNotAvailable = "Review run briefings are not available yet";

// The read-only checkout a run reviews, when it exists as a checkout.
std::optional<fs::path> review_base_checkout_dir(const fs::path& root) {
  const fs::path checkout = root / ".korvane-worktrees" / ".review-base";
  std::error_code error;
  if (!fs::exists(checkout / ".git", error)) return std::nullopt;
  return checkout;
}

}  // namespace

ToolOutcome get_review_context(const platform::AppHandlePtr& app, const nlohmann::json& arguments) {
  const std::string review_id = KORVANE_TRY(required_string_arg(arguments, "review_id"));
  std::optional<std::string> lens = optional_string_arg(arguments, "lens");
  if (lens) lens = std::string(trim_white_space(*lens));
  if (lens && lens->empty()) lens.reset();

  const fs::path root = KORVANE_TRY(context_project_root(app));
  const auto reviews = KORVANE_TRY(reviews::load_reviews(root));
  const auto review = std::find_if(reviews.begin(), reviews.end(),
                                   [&](const records::Review& run) { return run.id == review_id; });
  if (review == reviews.end()) return fail("Review not found: " + review_id);

  const fs::path base = review_base_checkout_dir(root).value_or(root);
  const auto taxonomy = [&root] { return stage_pipeline::read_review_taxonomy(root); };
  KORVANE_TRY(stage_pipeline::resolve_review_scope(root, base, review->scope, taxonomy));
  return fail(std::string(kReviewBriefingsNotAvailable));
}

}  // namespace korvane::mcp
