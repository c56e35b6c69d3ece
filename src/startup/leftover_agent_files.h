// The files an agent is started with that hold what is its alone (the MCP
// configuration with its bearer token, the appended system prompt) carry the
// run mark of the application that wrote them in their names. A session that
// ends removes its own; these remove what a run that did not end its sessions
// (a crash, kill -9) left, and on a quit what the quit's sessions left.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

namespace korvane::startup {

// The folders those files are written in: the agent configuration folder and
// the system prompt's folder.
std::vector<std::filesystem::path> agent_file_folders();

// Removes, in `folders`, every agent file whose run is no longer running
// ("mcp-<run>-*.json", "korvane-sysprompt-<run>-*.txt"); links and files of
// running applications are left. How many went.
std::size_t remove_agent_files_of_ended_runs(const std::vector<std::filesystem::path>& folders);

// Removes the agent files of the run `mark` (this process's, on a quit).
std::size_t remove_agent_files_of_run(const std::vector<std::filesystem::path>& folders, std::string_view mark);

}  // namespace korvane::startup
