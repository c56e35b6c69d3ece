// Steps shared by opening and initialising a project: the watchers with the
// presence services wired in, and best-effort warnings.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/shell.h"
#include "watcher/watch_services.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::project {

// A WARN event of the project commands: `message` with the fields message and error.
void warn_step(std::string_view message, std::string_view error);

// The watchers' services with this instance's presence answering their questions.
watcher::WatchServices project_watch_services();

// start_watcher with project_watch_services; a failure is the WARN "Failed to
// start filesystem watcher".
void start_project_watchers(const platform::AppHandlePtr& app, state::AppState& state);

// The agent CLI grant of the tiers config.yaml allows (none when it is
// unreadable); a failure is the WARN "Failed to write .claude/settings.json grant".
void grant_agent_cli_permissions(const std::filesystem::path& root);

// Puts the folder first in the recent projects and refreshes Open Recent; a
// failure is the WARN "Failed to add to recent projects".
void record_recent_project(const platform::AppHandlePtr& app, std::string_view path);

// Runs `job` on a detached thread; a thread that cannot be made is a WARN and false.
bool start_detached(std::string_view what, std::function<void()> job);

}  // namespace korvane::commands::project
