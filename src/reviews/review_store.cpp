// Reading and rewriting the review store's JSON-lines ledgers.
#include "reviews/review_store.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "codec/record_lines.h"
#include "store_paths/store_path.h"

namespace korvane::reviews {
namespace {

// Turns the ledgers of the reviews folder into lists of records and back. A change holds the
// result of lock_review_files while it loads with a `_to_change` function, edits the list and
// saves it. save_lines writes the file from that list alone, so a record missing from the list is
// gone from the file. A path refused for reading gives plain loads an empty list.
template <typename T>
Result<void> save_lines(const std::filesystem::path& root, const char* name, const std::vector<T>& records) {
  const std::filesystem::path file = KORVANE_TRY(writable_review_file(root, name));
  std::error_code error;
  // Runs after the path check, so a refused path creates no folder.
  std::filesystem::create_directories(reviews_folder(root), error);
  if (error) return fail("Failed to create reviews directory: " + io_error_text(error.value()));
  std::string text;
  // Each record ends with a newline, the last one too; an empty list writes an empty file.
  for (const auto& record : records) {
    text += codec::to_compact(record);
    text += '\n';
  }
  return write_file_atomic(file, text);
}

}  // namespace

std::filesystem::path reviews_folder(const std::filesystem::path& root) { return root / ".korvane" / "reviews"; }

Result<std::filesystem::path> writable_review_file(const std::filesystem::path& root,
                                                   const std::filesystem::path& relative) {
  return store_paths::writable_store_path(root / ".korvane", std::filesystem::path("reviews") / relative);
}

std::optional<std::filesystem::path> readable_review_file(const std::filesystem::path& root,
                                                          const std::filesystem::path& relative) {
  return store_paths::readable_store_path(root / ".korvane", std::filesystem::path("reviews") / relative);
}

Result<state::KeyedFileLock> lock_review_files(const std::filesystem::path& root) {
  // The key is the folder, not a single file, so changes to runs, findings and coverage wait for
  // one another.
  return state::lock_guarded_path(reviews_folder(root));
}

Result<std::vector<records::Review>> load_reviews(const std::filesystem::path& root) {
  if (!readable_review_file(root, "reviews.jsonl")) return std::vector<records::Review>();

  return codec::read_record_lines<records::Review>(reviews_folder(root) / "reviews.jsonl");
}

Result<void> save_reviews(const std::filesystem::path& root, const std::vector<records::Review>& runs) {
  return save_lines(root, "reviews.jsonl", runs);
}

Result<std::vector<records::Finding>> load_findings(const std::filesystem::path& root) {
  if (!readable_review_file(root, "findings.jsonl")) return std::vector<records::Finding>();

  return codec::read_record_lines<records::Finding>(reviews_folder(root) / "findings.jsonl");
}

Result<std::vector<records::Review>> load_reviews_to_change(const std::filesystem::path& root) {
  // Only the refusal matters here; the path is dropped. Without this check first, the load could
  // return an empty list that the following save would write out as the full ledger.
  KORVANE_TRY(writable_review_file(root, "reviews.jsonl"));
  return load_reviews(root);
}

Result<std::vector<records::Finding>> load_findings_to_change(const std::filesystem::path& root) {
  KORVANE_TRY(writable_review_file(root, "findings.jsonl"));
  return load_findings(root);
}

Result<void> save_findings(const std::filesystem::path& root, const std::vector<records::Finding>& findings) {
  return save_lines(root, "findings.jsonl", findings);
}

}  // namespace korvane::reviews
