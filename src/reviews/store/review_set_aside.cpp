// Collecting the review store's unreadable lines for the builder and the reviewers to see.
#include "reviews/store/review_set_aside.h"

#include <string>
#include <string_view>

#include "base/codec/json_lines.h"
#include "base/codec/record.h"
#include "base/utf8.h"
#include "records/review/finding.h"
#include "records/review/review.h"
#include "reviews/store/review_store.h"

namespace korvane::reviews {
namespace {

// The file's own unread lines are judged as they stand at the time of the call. A line is listed
// when it is not blank and codec::from_text<T> gives no T for it, the parse that load_reviews and
// load_findings use, so a line they skip for that reason turns up here.
template <typename T>
Result<void> add_set_aside_lines(const std::filesystem::path& root, std::string_view name,
                                 std::vector<store_paths::SetAsideLine>& lines) {
  const std::string file = "reviews/" + std::string(name);
  if (const auto text = KORVANE_TRY(read_review_file_text(root, name))) {
    for (const auto& line : codec::json_lines_of(*text)) {
      const std::string_view trimmed = trim_white_space(line.text);
      if (trimmed.empty() || codec::from_text<T>(trimmed)) continue;
      lines.push_back(store_paths::set_aside_line(file, line.number, trimmed));
    }
  }
  // The key is the ledger's path relative to .korvane, the same one the save passes to
  // keep_unread_lines, so this finds what earlier rewrites kept.
  auto kept = KORVANE_TRY(store_paths::read_set_aside_lines(root / ".korvane", file));
  lines.insert(lines.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
  return {};
}

}  // namespace

Result<std::vector<store_paths::SetAsideLine>> review_set_aside_lines(const std::filesystem::path& root) {
  std::vector<store_paths::SetAsideLine> lines;
  // An error from either ledger ends the call, and lines already collected are dropped.
  KORVANE_TRY(add_set_aside_lines<records::Review>(root, "reviews.jsonl", lines));
  KORVANE_TRY(add_set_aside_lines<records::Finding>(root, "findings.jsonl", lines));
  return lines;
}

}  // namespace korvane::reviews
