// The repository scan of a project being set up, off the command's road: it only
// fills what the builder left unset in config.yaml and writes the default
// profile, which nothing on the way to the workspace reads.
#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string_view>

#include "base/scoped_test_step.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::project {

// Payload {path, status "running" | "completed" | "failed", error (text or null)};
// "running" first, then exactly one of the other two.
inline constexpr std::string_view kRepositoryScanEvent = "korvane:repository-scan-status";

// Scans `root` as an opening job of `state` (commands/project/opening_jobs.h)
// and records the result into its .korvane/; the failures that initialisation
// logs are logged as before and also end the job as "failed" with their text.
// A scan the state ends (a switch, a stop, the quit) records nothing and ends
// as "failed": the project was left before it was recorded. `had_claude_entry`
// is the folder's .claude as it was before initialisation wrote its agent CLI
// settings there: the profile describes the repository the builder chose.
void start_repository_scan(const platform::AppHandlePtr& app, state::AppState& state, const std::filesystem::path& root,
                           bool had_claude_entry);

// What a scan ended before its record says.
inline constexpr std::string_view kRepositoryScanLeft = "The project was left before its scan was recorded";

// Test seam: while alive, a scan calls `step` on its thread with its stop token
// once the scan is done and before its record (tests hold it there to leave
// the project meanwhile).
using ScopedRepositoryScanStep = ScopedTestStep<struct RepositoryScanStepTag, void(const std::stop_token&)>;

}  // namespace korvane::commands::project
