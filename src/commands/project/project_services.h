// Steps shared by opening and initialising a project: the watchers with the
// presence services wired in, and best-effort warnings.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/shell.h"
#include "store/recent_projects/recent_projects_record.h"
#include "agents/watcher/watch_services.h"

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

// Rebuilds Open Recent from a new list. The menu is the application's, above
// the commands, so the application hands its rebuild down at start-up.
using RecentMenuRefresh =
    std::function<void(const platform::AppHandlePtr&, const std::vector<recent_projects::RecentProject>&)>;
void install_recent_menu_refresh(RecentMenuRefresh refresh);

// Queues the installed rebuild on the main thread, where menus live; nothing
// before one is installed (a start without a menu).
void refresh_recent_menu_later(const platform::AppHandlePtr& app, std::vector<recent_projects::RecentProject> projects);

// Puts the folder first in the recent projects and refreshes Open Recent; a
// failure is the WARN "Failed to add to recent projects".
void record_recent_project(const platform::AppHandlePtr& app, std::string_view path);

// Runs `job` on a detached thread; a thread that cannot be made is a WARN and false.
bool start_detached(std::string_view what, std::function<void()> job);

}  // namespace korvane::commands::project
