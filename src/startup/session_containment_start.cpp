// The reaper set-up and the sweep of an earlier run's session records.
#include "startup/session_containment_start.h"

#include <cstdio>

#include "platform/dirs.h"
#include "platform/session_containment.h"

namespace korvane::startup {

std::vector<std::string> contain_terminal_sessions(std::optional<std::filesystem::path> records) {
  if (!records) records = platform::user_private_subdir("sessions");
  // The launcher is this process's own executable, also once an update has
  // replaced the file on disk.
  platform::use_session_reaper(platform::SessionReaperSetup{.launcher = "/proc/self/exe", .records = records});
  std::vector<std::string> warnings;
  if (!records) return warnings;
  for (const auto& ended : platform::end_leftover_sessions(*records)) {
    // A record whose session had ended (a quit that did not wait for every
    // reap) is only cleared.
    if (ended.processes_killed == 0) continue;
    warnings.push_back("Warning: a terminal session of an earlier run (reaper " + std::to_string(ended.reaper) +
                       ") was left behind; " + std::to_string(ended.processes_killed) +
                       " of its processes still ran and were ended");
    std::fprintf(stderr, "%s\n", warnings.back().c_str());
  }
  return warnings;
}

}  // namespace korvane::startup
