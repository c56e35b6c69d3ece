// Names shared by the closing commands' files and nobody else.
#pragma once

#include <string_view>

namespace korvane::commands::tasks {

inline constexpr std::string_view kTasksTarget = "korvane_lib::commands::tasks";

}  // namespace korvane::commands::tasks
