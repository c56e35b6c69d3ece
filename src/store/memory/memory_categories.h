// The nine memory entry categories, their display labels and the markdown view file each belongs to.
#pragma once

#include <optional>
#include <string_view>

namespace korvane::memory {

// "project-facts.md", "builder-preferences.md", "decisions.md", "workflows.md" or
// "mistakes.md"; none for a text that is not one of the nine categories (exact match).
std::optional<std::string_view> category_view_file(std::string_view category);

// "Tech Stack", "Conventions", ..., "Anti-Patterns"; none for any other text.
std::optional<std::string_view> category_label(std::string_view category);

}  // namespace korvane::memory
