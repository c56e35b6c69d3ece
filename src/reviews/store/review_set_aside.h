// The review store's lines that no run or finding could be read from, wherever
// they stand: in reviews.jsonl and findings.jsonl until the next rewrite, and
// in their `.unparsed` files after it. The review view and the reviewers'
// briefing name them, so no finding is lost without a word.
#pragma once

#include <filesystem>
#include <vector>

#include "base/result.h"
#include "store/store_paths/unread_lines.h"

namespace korvane::reviews {

// For reviews.jsonl, then findings.jsonl: the file's own unread lines
// ("reviews/reviews.jsonl"), then those kept in its `.unparsed` file, each with
// its line number. Errors: the files' read errors ("Failed to read {name}: …").
Result<std::vector<store_paths::SetAsideLine>> review_set_aside_lines(const std::filesystem::path& root);

}  // namespace korvane::reviews
