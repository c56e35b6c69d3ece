// The publish-readiness checks: can this repository share its project folder
// through origin? Five checks in a row (git installed and recent enough, an
// origin remote, read access, a push of the base branch, the GitHub CLI for
// pull-request projects), each a verdict with a remediation for the builder.
// Running them never fails; every problem becomes a verdict.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "git/worktree/git_time_limits.h"
#include "platform/process.h"
#include "records/sync/readiness_report.h"

namespace korvane::readiness {

struct ReadinessTiming {
  // Each network probe: ls-remote, the push dry run, gh auth status. Past it the
  // probe's whole process group is killed, so a run never leaves a child behind.
  std::chrono::milliseconds network_limit{5000};
  platform::LimitClock limit_clock;  // what `network_limit` counts on
};

// Blocking; runs up to six child processes one after another and shares
// nothing, so several threads may run it at once. An empty base branch, or one
// that is not a usable branch name (validate_base_branch), means that no base
// branch is known: the push check is skipped and the name never reaches git.
records::ReadinessReport run_readiness_checks(const std::filesystem::path& repo_root, std::string_view base_branch,
                                              const worktree::GitTimeLimits& limits,
                                              const ReadinessTiming& timing = {});

// Every check skipped "not yet probed", no time, not ok.
records::ReadinessReport initial_readiness_report();

}  // namespace korvane::readiness
