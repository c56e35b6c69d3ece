// The files an agent is started with that hold what is its alone (the MCP
// configuration with its bearer token, the appended system prompt, its guard
// settings) carry the run mark of the application that wrote them in their
// names. A session that ends removes its own; these remove what a run that did
// not end its sessions (a crash, kill -9) left, and on a quit what the quit's
// sessions left.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

namespace korvane::startup {

// A folder of agent files: one that holds them itself, or one that holds a
// folder per owner (the guard settings), each removed once emptied here.
struct AgentFileFolder {
  AgentFileFolder(std::filesystem::path folder, bool by_owner = false) : path(std::move(folder)), per_owner(by_owner) {}
  std::filesystem::path path;
  bool per_owner = false;
};

// The folders those files are written in: the agent configuration folder, the
// system prompt's folder and the guard settings' folder.
std::vector<AgentFileFolder> agent_file_folders();

// Removes, in `folders`, every agent file of this user whose run has ended
// ("mcp-<run>-*.json", "korvane-sysprompt-<run>-*.txt",
// "settings-<run>-*.json" with its ".tools-listed" marker); links, other
// users' files and files of running applications are left, and so are those
// of a run in another pid namespace or boot (another korvane's to judge). How
// many went.
std::size_t remove_agent_files_of_ended_runs(const std::vector<AgentFileFolder>& folders);

// Removes the agent files of the run `mark` (this process's, on a quit).
std::size_t remove_agent_files_of_run(const std::vector<AgentFileFolder>& folders, std::string_view mark);

}  // namespace korvane::startup
