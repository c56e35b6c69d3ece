// The tools a stage agent that must not edit files or run commands is refused.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace korvane::messages {

// "Edit", "Write", "Bash", "NotebookEdit", then a copy of `extra` in its order
// (duplicates kept).
std::vector<std::string> disallowed_tools_list(std::span<const std::string> extra);

}  // namespace korvane::messages
