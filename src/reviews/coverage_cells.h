// Coverage cells in <root>/.korvane/reviews/coverage.json: a run's completion
// with the stamping of the lens-by-area cells its scope covers.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"
#include "records/review/review.h"

namespace korvane::reviews {

// Marks the run completed now ("Invalid review transition: {from} -> {to}")
// and stamps the coverage cells of the areas its scope covers for its
// completed lenses (all its lenses when it has no legs).
Result<records::Review> record_review_coverage(const std::filesystem::path& root, std::string_view run_id);

}  // namespace korvane::reviews
