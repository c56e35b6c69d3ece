// The fixed table of memory categories.
#include "memory/memory_categories.h"

#include <array>
#include <utility>

namespace korvane::memory {

std::optional<std::string_view> category_view_file(std::string_view category) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kViews{{
      {"tech-stack", "project-facts.md"},
      {"convention", "project-facts.md"},
      {"pattern", "project-facts.md"},
      {"preference", "builder-preferences.md"},
      {"correction", "builder-preferences.md"},
      {"decision", "decisions.md"},
      {"workflow", "workflows.md"},
      {"mistake", "mistakes.md"},
      {"anti-pattern", "mistakes.md"},
  }};
  for (const auto& [name, view] : kViews) {
    if (name == category) return view;
  }
  return std::nullopt;
}

}  // namespace korvane::memory
