// Coverage cells in <root>/.korvane/reviews/coverage.json: for each pair of a
// lens and a taxonomy area, when it was last reviewed and by which run. A run
// that completes stamps the cells of its completed lenses on the areas its
// scope covers.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "records/review/coverage.h"
#include "records/review/review.h"

namespace korvane::reviews {

// The cells in file order. A missing, blank or unparseable file reads as no
// cells (the last after the warning "[reviews] skipping unparseable
// coverage.json; returning empty"); only an unreadable file is an error,
// "Failed to read coverage.json: {}". Reads without any lock.
Result<std::vector<records::CoverageCell>> load_coverage_cells(const std::filesystem::path& root);

// Each new cell updates the first stored cell of its lens and area (time and
// run id; its cadence state too unless the new one is an empty object) or is
// appended; the whole list is rewritten atomically and answered. A stored file
// that does not parse is first copied aside as coverage.json.corrupt-<UTC
// time>, so its cells can still be recovered by hand.
Result<std::vector<records::CoverageCell>> merge_coverage_cells(const std::filesystem::path& root,
                                                                const std::vector<records::CoverageCell>& cells);

// Moves the run to completed (transition_review_run: "Review not found: {}",
// "Invalid review transition: {} -> {}") and stamps one cell per lens to stamp
// and covered area. The lenses are those of its completed legs (all its lenses
// when it has no legs); the areas are a cell scope's own area, or the active
// taxonomy areas a path scope reaches; release, time-window and freeform
// scopes cover none. A coverage write that fails is answered after the run
// was saved as completed.
Result<records::Review> record_review_coverage(const std::filesystem::path& root, std::string_view run_id);

}  // namespace korvane::reviews
