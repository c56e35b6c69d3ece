// The fixed table of memory categories.
#include "store/memory/memory_categories.h"

#include <array>

namespace korvane::memory {
namespace {

// Answers both public lookups from one constant table. Each goes through the same linear search,
// which gives a pointer to the matching row or null, and null becomes an empty optional.
struct CategoriesRow {
  std::string_view name;
  std::string_view label;
  std::string_view view;
};

// Several categories share a file, so a file name does not lead back to one category: `preference`
// and `correction` both give builder-preferences.md.
constexpr std::array<CategoriesRow, 9> kCategoryRows{{
    {"tech-stack", "Tech Stack", "project-facts.md"},
    {"convention", "Conventions", "project-facts.md"},
    {"pattern", "Patterns", "project-facts.md"},
    {"preference", "Preferences", "builder-preferences.md"},
    {"correction", "Corrections", "builder-preferences.md"},
    {"decision", "Decisions", "decisions.md"},
    {"workflow", "Workflows", "workflows.md"},
    {"mistake", "Mistakes", "mistakes.md"},
    {"anti-pattern", "Anti-Patterns", "mistakes.md"},
}};

const CategoriesRow* categories_row(std::string_view category) {
  for (const CategoriesRow& row : kCategoryRows) {
    if (row.name == category) return &row;
  }
  return nullptr;
}

}  // namespace

// The view points into a string literal, so it stays valid for the whole run.
std::optional<std::string_view> category_view_file(std::string_view category) {
  if (const CategoriesRow* row = categories_row(category)) return row->view;
  return std::nullopt;
}

std::optional<std::string_view> category_label(std::string_view category) {
  if (const CategoriesRow* row = categories_row(category)) return row->label;
  return std::nullopt;
}

}  // namespace korvane::memory
