// Reading and rewriting the review store's JSON-lines ledgers.
#include "reviews/review_store.h"

#include <system_error>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "codec/record_lines.h"

namespace korvane::reviews {
namespace {

template <typename T>
Result<void> save_lines(const std::filesystem::path& root, const char* name, const std::vector<T>& records) {
  std::error_code error;
  std::filesystem::create_directories(reviews_folder(root), error);
  if (error) return fail("Failed to create reviews directory: " + io_error_text(error.value()));
  std::string text;
  for (const auto& record : records) {
    text += codec::to_compact(record);
    text += '\n';
  }
  return write_file_atomic(reviews_folder(root) / name, text);
}

}  // namespace

std::filesystem::path reviews_folder(const std::filesystem::path& root) { return root / ".korvane" / "reviews"; }

Result<std::vector<records::Review>> load_reviews(const std::filesystem::path& root) {
  return codec::read_record_lines<records::Review>(reviews_folder(root) / "reviews.jsonl");
}

Result<void> save_reviews(const std::filesystem::path& root, const std::vector<records::Review>& runs) {
  return save_lines(root, "reviews.jsonl", runs);
}

Result<std::vector<records::Finding>> load_findings(const std::filesystem::path& root) {
  return codec::read_record_lines<records::Finding>(reviews_folder(root) / "findings.jsonl");
}

Result<void> save_findings(const std::filesystem::path& root, const std::vector<records::Finding>& findings) {
  return save_lines(root, "findings.jsonl", findings);
}

}  // namespace korvane::reviews
