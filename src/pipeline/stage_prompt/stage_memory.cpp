// The memory categories per stage and the memory block of a stage context.
#include "pipeline/stage_prompt/stage_memory.h"

#include "base/logging/log.h"

namespace korvane::stage_prompt {

// Decides which memory files a stage is given and loads them as one optional section. A stage
// takes the first few entries of a single ordered list, so reordering that list changes what the
// stages see.
const std::vector<memory::MemoryView>& memory_categories() {
  static const std::vector<memory::MemoryView> kCategories{
      {"project-facts.md", "Facts"}, {"builder-preferences.md", "Preferences"},
      {"decisions.md", "Decisions"}, {"workflows.md", "Workflows"},
      {"mistakes.md", "Mistakes"},
  };
  return kCategories;
}

std::vector<memory::MemoryView> memory_categories_for_stage(std::string_view stage) {
  const auto& all = memory_categories();
  // Three is the default for stages not named below: facts, preferences and decisions. Design
  // stops after two, and the later stages take five, which is the whole list; a count beyond its
  // size would run past the end.
  std::size_t count = 3;
  if (stage == "design")
    count = 2;
  else if (stage == "implementation" || stage == "review" || stage == "release")
    count = 5;
  return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::optional<std::string> stage_memory_section(state::AppState& state, const std::filesystem::path& root,
                                                std::string_view task_id, std::string_view stage) {
  auto loaded = memory::load_memory_for_injection(state, root, task_id, stage, memory_categories_for_stage(stage));
  // Memory is optional for the context, so a failed load is logged and becomes a left-out section
  // rather than an error.
  if (!loaded) {
    logging::log_warn("korvane_lib::commands::tasks", "[memory] read_for_injection failed; omitting section",
                      {{"error", loaded.error()}});
    return std::nullopt;
  }
  return std::move(*loaded);
}

}  // namespace korvane::stage_prompt
