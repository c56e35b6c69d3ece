// A review scope resolved to what a review run works on: the repository paths
// it selects, a one-sentence description, the number of checkout files it
// covers and whether it is the whole repository.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "git/worktree/git_time_limits.h"
#include "records/review/review_scope.h"
#include "records/review/taxonomy.h"

namespace korvane::stage_pipeline {

struct ResolvedReviewScope {
  std::vector<std::string> paths;
  std::string description;
  std::size_t matched_file_count = 0;
  bool whole_repo = false;
  bool operator==(const ResolvedReviewScope&) const = default;
};

// The project's review taxonomy; none when there is none yet. Asked only for a
// scope of one area.
using TaxonomyLoader = std::function<Result<std::optional<records::Taxonomy>>()>;

// <root>/.korvane/reviews/taxonomy.json, none when the file is missing:
// "Failed to read taxonomy.json: {e}", "Failed to parse taxonomy.json: {e}".
Result<std::optional<records::Taxonomy>> read_review_taxonomy(const std::filesystem::path& root);

// Git runs in `git_folder` (the review checkout, or the repository). A release
// tag beginning with "-" is refused before git sees it.
Result<ResolvedReviewScope> resolve_review_scope(const std::filesystem::path& root,
                                                 const std::filesystem::path& git_folder,
                                                 const records::ReviewScope& scope,
                                                 const worktree::GitTimeLimits& limits,
                                                 const TaxonomyLoader& taxonomy = {});

}  // namespace korvane::stage_pipeline
