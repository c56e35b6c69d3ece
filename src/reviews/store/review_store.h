// The review store's two ledgers under <root>/.korvane/reviews: the runs
// (reviews.jsonl) and the findings (findings.jsonl), one record a line. Every
// reader-modify-writer of these files holds AppState::reviews_store_mutex, and
// within it the store's keyed lock (lock_review_files), which the changes of
// this folder take themselves.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "records/review/finding.h"
#include "records/review/review.h"
#include "store/state/keyed_file_lock.h"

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
// none. Lines that do not read as a run are skipped with a warning
// ("[reviews] skipping unparseable reviews.jsonl line", fields line and error);
// a file that is not UTF-8 is "Failed to read reviews.jsonl: {cause}".
Result<std::vector<records::Review>> load_reviews(const std::filesystem::path& root);

// Rewrites reviews.jsonl whole and atomically; the refusal of writable_review_file.
// Lines of the old file that do not read as a run are appended to
// reviews.jsonl.unparsed first, so a rewrite never loses a record it could not
// read (a newer version's, a merge artefact); when that append fails nothing is written.
Result<void> save_reviews(const std::filesystem::path& root, const std::vector<records::Review>& runs);

// As load_reviews and save_reviews, for findings.jsonl (and findings.jsonl.unparsed).
Result<std::vector<records::Finding>> load_findings(const std::filesystem::path& root);
Result<void> save_findings(const std::filesystem::path& root, const std::vector<records::Finding>& findings);

// The loads of a change, which will rewrite the file: a file reached through a
// link answers the refusal of writable_review_file instead of reading as empty.
Result<std::vector<records::Review>> load_reviews_to_change(const std::filesystem::path& root);
Result<std::vector<records::Finding>> load_findings_to_change(const std::filesystem::path& root);

// The text of <reviews folder>/<name>; none when it is missing or reached
// through a link. "Failed to read {name}: {cause}", also for text that is not UTF-8.
Result<std::optional<std::string>> read_review_file_text(const std::filesystem::path& root, std::string_view name);

// Replaces <reviews folder>/<name> whole with `content` through a temporary
// file of its own, flushed before the rename. "Failed to create reviews
// directory: {}", "Failed to create {name}.tmp: {}", "Failed to write
// {name}.tmp: {}", "Failed to atomically rename {name}: {}".
Result<void> rewrite_review_file(const std::filesystem::path& root, std::string_view name, std::string_view content);

}  // namespace korvane::reviews
