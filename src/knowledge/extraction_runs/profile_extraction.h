// The project-profile extraction: the background agent that writes the real
// .korvane/project.md, its status in project-profile/status.json, the monitor
// that settles the run when the agent's session has gone, the status with its
// stale-run repair, and the storing of detected worktree assets afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "agents/cli/signin_probe.h"
#include "base/result.h"
#include "git/worktree/git_time_limits.h"
#include "knowledge/extraction_runs/extraction_launch.h"
#include "platform/shell.h"
#include "records/extraction/extraction_status.h"

namespace korvane::state {
class AppState;
}

namespace korvane::extraction_runs {

inline constexpr std::string_view kProfileRole = "project-profile-extractor";
inline constexpr std::string_view kProfileStage = "project-profile-extraction";
inline constexpr std::string_view kProfileAlreadyRunning = "Project setup is already running";
inline constexpr std::string_view kProfileNotProduced = "Project setup did not produce a profile";
inline constexpr std::string_view kProfileInterrupted = "Project setup was interrupted";
// The asset list of the system prompt when the detection found nothing.
inline constexpr std::string_view kNoDetectedAssetsText =
    "(none detected automatically — inspect the project for gitignored env/config files)";

// One line "- <path>" per detected asset, joined by line feeds (none at the
// end); kNoDetectedAssetsText for an empty list.
std::string worktree_asset_list_text(const std::vector<std::string>& assets);

std::string profile_system_prompt(const std::filesystem::path& root, std::string_view asset_list,
                                  std::string_view agent_document);
std::string profile_initial_prompt();

// The run for the open project with a sign-in result already taken. The new
// session's id. Errors: the open project's; "Failed to lock PTY manager: {}";
// "Project setup is already running"; "SIGNIN_UNCONFIRMED: sign-in not
// confirmed ({reason})" (after the refusal status); "All agent slots busy
// ({}/{}). Retry later."; the spawn's; the registration's and the monitor's
// (the agent is then killed and the run recorded as failed).
Result<std::string> run_profile_extraction(const platform::AppHandlePtr& app, state::AppState& state,
                                           const agent_cli::ClaudeSigninStatus& signin);

// start_profile_extraction: the probe in the project root, then the run.
Result<std::string> start_profile_extraction(const platform::AppHandlePtr& app, state::AppState& state,
                                             const SigninProbe& probe = probe_agent_cli);

// get_profile_extraction_status: the status, a "running" one whose session the
// terminal manager no longer holds settled first (no event).
Result<records::ProfileExtractionStatus> profile_extraction_status(state::AppState& state);

// The repair rule, on `status` in place.
void settle_stale_profile_status(records::ProfileExtractionStatus& status, const std::filesystem::path& korvane,
                                 const std::string& fingerprint);

// After a completed run: when config.yaml holds no worktree assets yet and the
// detection finds some, stores them (under config.yaml's keyed lock). Whether it wrote.
bool detect_and_store_worktree_assets(const std::filesystem::path& korvane, const std::filesystem::path& root,
                                      const worktree::GitTimeLimits& limits);

}  // namespace korvane::extraction_runs
