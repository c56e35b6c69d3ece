// Where a reported finding lives: its file made relative to the repository,
// and the check that its line and excerpt exist at the commit the review run
// is pinned to, so a finding read off another checkout is refused.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "records/review/finding.h"

namespace korvane::reviews {

// Backslashes read as slashes; a leading <root>/.korvane-worktrees/.review-base
// or <root> is removed with the slashes after it; other paths are unchanged.
std::string resolve_review_base_path(const std::filesystem::path& root, std::string_view file);

// Runs of white space as one space, none at either end.
std::string collapse_white_space(std::string_view text);

// None when the location holds or cannot be checked (the commit is not 7 to 64
// hex digits or not present); otherwise the rejection text for the agent.
std::optional<std::string> verify_finding_excerpt(const std::filesystem::path& root, std::string_view commit,
                                                  const records::Locator& locator);

}  // namespace korvane::reviews
