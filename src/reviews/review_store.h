// The review store's two ledgers under <root>/.korvane/reviews: the runs
// (reviews.jsonl) and the findings (findings.jsonl), one record a line. Every
// reader-modify-writer of these files holds AppState::reviews_store_mutex, and
// within it the store's keyed lock (lock_review_files), which the changes of
// this folder take themselves.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "base/result.h"
#include "records/review/finding.h"
#include "records/review/review.h"
#include "state/keyed_file_lock.h"

namespace korvane::reviews {

std::filesystem::path reviews_folder(const std::filesystem::path& root);

// <reviews folder>/<relative> for a write, never through a link on the way
// from .korvane: "Refused .korvane/reviews/<relative>: <link> is a symbolic link".
Result<std::filesystem::path> writable_review_file(const std::filesystem::path& root,
                                                   const std::filesystem::path& relative);

// <reviews folder>/<relative> for a read; none (after a warning) when a link is on the way.
std::optional<std::filesystem::path> readable_review_file(const std::filesystem::path& root,
                                                          const std::filesystem::path& relative);

// The keyed lock of the store's files, held from the read to the rewrite of a
// change, so two korvane processes never lose each other's runs or findings.
Result<state::KeyedFileLock> lock_review_files(const std::filesystem::path& root);

// Every run in file order; a missing file, or one reached through a link, gives
// none, unreadable lines are skipped.
Result<std::vector<records::Review>> load_reviews(const std::filesystem::path& root);
// Rewrites reviews.jsonl whole and atomically; the refusal of writable_review_file.
Result<void> save_reviews(const std::filesystem::path& root, const std::vector<records::Review>& runs);

Result<std::vector<records::Finding>> load_findings(const std::filesystem::path& root);

// The loads of a change, which will rewrite the file: a file reached through a
// link answers the refusal of writable_review_file instead of reading as empty.
Result<std::vector<records::Review>> load_reviews_to_change(const std::filesystem::path& root);
Result<std::vector<records::Finding>> load_findings_to_change(const std::filesystem::path& root);
Result<void> save_findings(const std::filesystem::path& root, const std::vector<records::Finding>& findings);

}  // namespace korvane::reviews
