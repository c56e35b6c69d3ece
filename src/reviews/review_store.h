// The review store's two ledgers under <root>/.korvane/reviews: the runs
// (reviews.jsonl) and the findings (findings.jsonl), one record a line. Every
// reader-modify-writer of these files holds AppState::reviews_store_mutex.
#pragma once

#include <filesystem>
#include <vector>

#include "base/result.h"
#include "records/review/finding.h"
#include "records/review/review.h"

namespace korvane::reviews {

std::filesystem::path reviews_folder(const std::filesystem::path& root);

// Every run in file order; a missing file gives none, unreadable lines are skipped.
Result<std::vector<records::Review>> load_reviews(const std::filesystem::path& root);
// Rewrites reviews.jsonl whole and atomically.
Result<void> save_reviews(const std::filesystem::path& root, const std::vector<records::Review>& runs);

Result<std::vector<records::Finding>> load_findings(const std::filesystem::path& root);
Result<void> save_findings(const std::filesystem::path& root, const std::vector<records::Finding>& findings);

}  // namespace korvane::reviews
