// The publish-readiness checks: can this repository share its project folder
// through origin? Five checks in a row (git installed and recent enough, an
// origin remote, read access, a push of the base branch, the GitHub CLI for
// pull-request projects), each a verdict with a remediation for the builder.
// Running them never fails; every problem becomes a verdict.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "records/sync/readiness_report.h"

namespace korvane::readiness {

struct ReadinessTiming {
  // Each network probe: ls-remote, the push dry run, gh auth status.
  std::chrono::milliseconds network_limit{5000};
};

// Blocking; runs up to five child processes. An empty base branch, or one that
// is not a usable branch name, means that no base branch is known.
records::ReadinessReport run_readiness_checks(const std::filesystem::path& repo_root, std::string_view base_branch,
                                              const ReadinessTiming& timing = {});

// Every check skipped "not yet probed", no time, not ok.
records::ReadinessReport initial_readiness_report();

}  // namespace korvane::readiness
