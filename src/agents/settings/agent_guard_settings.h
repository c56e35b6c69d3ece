// The per-session settings file of an agent: this executable's guard words as
// the agent CLI's PreToolUse hooks, its wait for the agent's MCP tools as the
// SessionStart hook, and the status-line helper as its status-line command.
// The agent CLI runs them through a shell, so every path and value in them is
// quoted with POSIX single quotes; the file lives in a folder private
// to the user, one file per session, written atomically.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::app_services {
struct InstalledPaths;
}

namespace korvane::agent_settings {

// `text` in single quotes, each single quote in it written as '\'' so that a
// shell takes the whole as one word and expands nothing in it.
std::string quote_hook_arg(std::string_view text);

// What the settings are made from, besides the session's own stage, folder and owner.
struct GuardSettingsInputs {
  std::filesystem::path executable;             // the program that answers the guard words
  std::optional<std::filesystem::path> home;    // none: no memory guard
  std::optional<std::filesystem::path> helper;  // the installed status-line helper; none: no status line
  // The file korvane's MCP server writes when the agent has listed its tools;
  // none: the first turn does not wait (the agent gets no korvane server).
  std::optional<std::filesystem::path> tools_marker;
};

// The CLI's own limit for a command hook that names none is 600 s (the first
// request goes out then, the hook stopped); the session's hook asks for the
// same. The first turn is of no use without korvane's tools, so the wait takes
// all of it, less a margin for the hook's own start and the grace, so that it
// ends by itself rather than being stopped; the spawn gives the CLI's
// connection to korvane's server the same limit (MCP_CONNECT_TIMEOUT_MS), so a
// listing can come for as long as the turn is held. A server that accepts
// nothing ends the wait at once (the spawn's probe writes the marker).
inline constexpr int kAwaitToolsHookTimeoutSecs = 600;
inline constexpr std::chrono::milliseconds kAwaitToolsLimit{590'000};

// The marker of the session whose settings file this is: beside it, named for it.
std::filesystem::path tools_listed_marker_path(const std::filesystem::path& settings_file);

// The settings text (two-space pretty JSON, members in byte order, no final
// line feed); none when the session needs neither a hook nor a status line.
std::optional<std::string> agent_guard_settings_text(std::string_view stage, const std::filesystem::path& cwd,
                                                     std::string_view owner_id, const GuardSettingsInputs& inputs);

// The program the hooks run to answer the guard words: the one set in the
// run's installed paths, else the running executable, read once and kept there
// (after an update has replaced the file on disk the link would name a deleted
// file); start-up reads it first.
Result<std::filesystem::path> guard_executable(app_services::InstalledPaths& installed);

// <user korvane folder>/agent-settings, private to the user: a folder per owner.
std::optional<std::filesystem::path> agent_settings_folder();

// Writes a new settings file for one session into
// <private agent-settings folder>/<owner id>/ as "settings-<run mark>-<random>.json"
// and gives its path; none when the session needs no settings. The hooks run the
// run's guard executable, the status line its installed helper, when there is one.
// With `await_agent_tools` the first turn waits for the marker at
// tools_listed_marker_path(<the file>). The owner id must be one safe path
// component.
// Errors: "Failed to resolve current executable for memory guard: <e>",
// "Failed to create memory guard dir: <e>", "Failed to write guard settings: <e>".
Result<std::optional<std::filesystem::path>> write_agent_guard_settings(std::string_view stage,
                                                                        const std::filesystem::path& cwd,
                                                                        std::string_view owner_id,
                                                                        app_services::InstalledPaths& installed,
                                                                        bool await_agent_tools);

// With the session: the file, its marker, and its owner's folder once it is empty.
void remove_agent_guard_settings(const std::filesystem::path& file);

}  // namespace korvane::agent_settings
