// Names shared by the closing operations' files and nobody else.
#pragma once

#include <string_view>

namespace korvane::stage_pipeline {

// The log target the builder's closing commands have always logged under.
inline constexpr std::string_view kTasksTarget = "korvane_lib::commands::tasks";

}  // namespace korvane::stage_pipeline
