// Starting the matrix curator: the agent that curates the area axis of the
// review map in the background, fetching its context and submitting its
// proposal over MCP. Runs start only from background jobs (project set-up,
// initialisation, opening, task creation), never from a command.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "agents/cli/signin_probe.h"
#include "base/result.h"
#include "platform/shell.h"
#include "store/state/agent_claim.h"

namespace korvane::state {
class AppState;
}

namespace korvane::curator {

inline constexpr std::string_view kCuratorRole = "matrix-curator";
// The session's stage, kind and owner id.
inline constexpr std::string_view kCuratorStage = "matrix-curation";
// The curator only reads the project and talks to korvane: it never edits a
// file, and never reaches the web with what it read.
inline constexpr std::array<std::string_view, 6> kCuratorDeniedTools{"Edit",         "Write",     "MultiEdit",
                                                                     "NotebookEdit", "WebSearch", "WebFetch"};
inline constexpr std::string_view kCuratorAlreadyRunning = "Curator run is already running";

// What a running curator holds, whichever korvane window on this machine
// started it: another window neither starts one beside it nor takes its
// "running" record for a run that died.
state::AgentClaimKey curator_claim_key(const std::filesystem::path& korvane_folder);

// The agent CLI's sign-in check on the project root.
using CuratorSigninProbe = std::function<agent_cli::ClaudeSigninStatus(const std::filesystem::path& root)>;
agent_cli::ClaudeSigninStatus probe_agent_cli_signin(const std::filesystem::path& root);

// The role text, the system prompt (role text, then the built-in document when
// there is one) and the first message.
std::string curator_role_text(const std::filesystem::path& root);
std::string curator_system_prompt(const std::filesystem::path& root, std::string_view agent_document);
std::string curator_initial_prompt();

// Starts a run for the open project and answers the new session's id. Errors:
// the open project's; "Failed to lock PTY manager: {}"; "Curator run is already
// running" (here or in another window); the claim's; after a failed status,
// "SIGNIN_UNCONFIRMED: sign-in not confirmed ({reason})"; "All agent slots busy
// ({}/{}). Retry later."; the spawn's; the registration's; the monitor's (the
// agent is then killed and the run failed).
Result<std::string> run_matrix_curator(const platform::AppHandlePtr& app, state::AppState& state,
                                       const CuratorSigninProbe& probe = probe_agent_cli_signin);

}  // namespace korvane::curator
