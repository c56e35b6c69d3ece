// Start-up of the containment of everything the application starts, before
// any child exists: the application becomes a child subreaper, its run
// guardian starts (it ends every process of this run once the application
// has ended, however it ends), every terminal session from now on is led by
// the launcher as its reaper, and what earlier runs of this user left behind
// (after a crash) is ended: the sessions in their records, the processes
// that carry an ended run's mark, and the agent files of ended runs. What was
// ended is kept for the builder's notice, with one warning each on standard error.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "startup/leftover_agent_files.h"

namespace korvane::startup {

struct ContainmentOptions {
  // The folder of the session records; none: the per-user "sessions" folder.
  std::optional<std::filesystem::path> records;
  // The executable that answers the reaper's and the guardian's words.
  std::filesystem::path launcher = "/proc/self/exe";
  // The folders of the agent files; none: the application's own (agent_file_folders).
  std::optional<std::vector<AgentFileFolder>> agent_file_folders;
  // Start the run guardian and become a subreaper (a test of the sweep alone does not).
  bool guard_this_run = true;
};

struct ContainmentFindings {
  // One per session of an earlier run that still ran, and one for the
  // processes of ended runs found by their run mark.
  std::vector<std::string> warnings;
  std::size_t sessions_ended = 0;
  std::size_t run_processes_ended = 0;
  std::size_t agent_files_removed = 0;
};

ContainmentFindings contain_terminal_sessions(ContainmentOptions options = {});

}  // namespace korvane::startup
