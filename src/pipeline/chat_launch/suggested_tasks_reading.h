// Taking in the proposals the task suggester wrote: the file is read once,
// cleaned to at most three usable proposals, and removed.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "records/suggested_tasks/suggested_tasks.h"

namespace korvane::chat_launch {

inline constexpr std::size_t kMaxSuggestedTasks = 3;

// `<korvane_dir>/project-profile/suggested-tasks.json`.
std::filesystem::path suggested_tasks_file(const std::filesystem::path& korvane_dir);

// True when the first component of the path that is neither empty nor "."
// (components cut at "/" and "\", each trimmed) is exactly ".korvane".
bool path_in_korvane_dir(std::string_view path);

// The file's proposals in file order, trimmed: a blank title or an area inside
// the project folder drops a proposal, a blank type becomes "task", a blank
// area none; at most three. Never fails: a file that cannot be read gives none
// and stays; a file that was read is removed whatever it held.
std::vector<records::SuggestedTaskSpec> read_suggested_tasks(const std::filesystem::path& korvane_dir);

}  // namespace korvane::chat_launch
