// Another korvane window on this machine, as the tests start it: a process of
// its own (the agent_claimer program) that claims an agent owner as a window
// running that agent does, and holds the claim until it is ended.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "store/state/agent_claim.h"
#include "support/build_paths.h"
#include "support/host_program.h"

namespace korvane::support {

// Started; it writes `claimed` once it holds the claim, or exits 1 at once when
// another process holds it. The test target depends on agent_claimer.
inline HostProgram start_other_window(const state::AgentClaimKey& key, const std::filesystem::path& claimed) {
  return start_host_program({(std::filesystem::path(build_bin_dir()) / "agent_claimer").string(), key.owner.string(),
                             key.kind, claimed.string()});
}

// Ends it (its input closed, as a window's quit) and answers its exit code: 0
// after holding the claim, 1 when another process held it; -1 when killed.
inline int end_other_window(HostProgram& window) {
  ::close(window.input);
  int status = 0;
  ::waitpid(window.pid, &status, 0);
  if (window.output) std::fclose(window.output);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace korvane::support
