// The text a grooming agent's first tool call hands it: the builder's raw
// paste as stored and, when the project memory has them, the project facts.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::backlog_grooming {

// The most characters of the facts given whole; a longer text is cut there.
inline constexpr std::size_t kGroomingFactsChars = 6000;

// "## Raw paste from the builder (verbatim)\n---\n" + the item's raw text +
// "\n---", then, when .korvane/memory/project-facts.md reads as text that is
// not blank, "\n\n## Project facts\n\nUse this to pick a `module` that matches
// the codebase:\n\n" + the trimmed facts (their first 6000 characters and a
// note pointing at the file when longer). No line break at the end. The error
// of load_backlog_item when the item cannot be loaded; the facts file's
// problems only leave the block out.
Result<std::string> build_grooming_context(const std::filesystem::path& project_root, std::string_view item_id);

}  // namespace korvane::backlog_grooming
