// Lens validation for a run's start.
#include "reviews/agents/review_lenses.h"

#include <algorithm>

#include "base/utf8.h"
#include "records/review/review.h"
#include "reviews/store/review_runs.h"

namespace korvane::review_agents {

// Cleans and checks the requested lens names in two passes: the first builds the trimmed list
// without duplicates, the second rejects it at the first unknown name, so a caller gets either a
// usable list or an error.
Result<std::vector<std::string>> validate_review_lenses(const std::vector<std::string>& lenses) {
  if (lenses.empty())
    return fail("A review run needs at least one lens. Pass one or more of: " + reviews::review_lens_family_text() +
                ".");
  std::vector<std::string> kept;
  for (const auto& given : lenses) {
    // Trimmed before the comparison, so "a" and " a " become one entry.
    std::string name(trim_white_space(given));
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) kept.push_back(std::move(name));
  }
  for (const auto& name : kept)
    if (!records::is_review_lens(name)) return fail(reviews::unknown_review_lens_text(name));
  return kept;
}

}  // namespace korvane::review_agents
