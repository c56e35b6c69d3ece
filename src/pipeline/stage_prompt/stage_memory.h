// Which parts of the project memory a stage's context carries.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/memory/memory_injection.h"

namespace korvane::stage_prompt {

// All five categories in their fixed order: Facts, Preferences, Decisions, Workflows, Mistakes.
const std::vector<memory::MemoryView>& memory_categories();

// Design: Facts and Preferences; implementation, review and release: all five;
// every other name: Facts, Preferences and Decisions.
std::vector<memory::MemoryView> memory_categories_for_stage(std::string_view stage);

// The memory block of the stage's context; none when nothing qualifies or the
// memory cannot be read (logged as a warning).
std::optional<std::string> stage_memory_section(state::AppState& state, const std::filesystem::path& root,
                                                std::string_view task_id, std::string_view stage);

}  // namespace korvane::stage_prompt
