// What the three extraction runs share on their way to a watched agent: the
// sign-in refusal texts, the start guard of one run kind in one project, the
// session lookup and slot count under the terminal manager's lock, and the
// launch options of a background extractor in print mode.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "agents/cli/signin_probe.h"
#include "base/result.h"
#include "agents/pty/stage_spawn_params.h"

namespace korvane::state {
class AppState;
}

namespace korvane::extraction_runs {

// Appended word for word to the first message of every extractor.
inline constexpr std::string_view kContextLoadingParagraph =
    "Make this call yourself: it must be your own direct tool call and your first tool call. Do NOT delegate the "
    "fetch to a sub-agent, the Agent/Task tool, or a `SendMessage` relay — spawning a helper to load context stalls "
    "the session on an unloaded tool schema and forces the builder to restart.";

// The agent CLI's sign-in check in the project root; tests hand in their own.
using SigninProbe = std::function<agent_cli::ClaudeSigninStatus(const std::filesystem::path& root)>;
agent_cli::ClaudeSigninStatus probe_agent_cli(const std::filesystem::path& root);

// "signin_unconfirmed:<reason>", the error a refused run's status records.
std::string signin_refusal_status_error(std::string_view reason);
// "SIGNIN_UNCONFIRMED: sign-in not confirmed (<reason>)", the refused start's answer.
std::string signin_refusal_error(std::string_view reason);

// Held by a run from its "already running" check through the spawn and the
// registration, so two starts of one kind for one project never both start an
// agent. Never the terminal manager's lock: only other starts of this kind wait.
// The state keeps the table of these locks.
std::unique_lock<std::mutex> hold_run_start(state::AppState& state, const std::filesystem::path& korvane,
                                            std::string_view kind);

// "The open project changed during the sign-in check" unless `root` is still
// the open project: a run started after the check serves the open project, and
// must not land in another one the builder opened meanwhile.
Result<void> check_still_open(state::AppState& state, const std::filesystem::path& root);

// Whether the terminal manager holds the session ("Failed to lock PTY manager: {}").
Result<bool> session_registered(state::AppState& state, const std::string& session_id);

// "All agent slots busy (<live>/<max>). Retry later." when the sessions that
// have not exited fill the cap; the manager's lock error when poisoned.
Result<void> check_agent_slots(state::AppState& state);

// A background extractor: the project root as working folder, `stage` as the
// session's owner and stage, print mode, "bypassPermissions", 200 turns, the
// role's model and effort ("sonnet", "medium" when its document names none),
// the dynamic system-prompt sections left out, MCP access when the server runs,
// and at most an hour's run.
pty::StageSpawnParams extraction_spawn_params(state::AppState& state, const std::filesystem::path& root,
                                              std::string_view stage, std::string_view role, std::string initial_prompt,
                                              std::string system_prompt);

}  // namespace korvane::extraction_runs
