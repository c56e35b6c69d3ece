// Moving the window from its open project to another folder, and the
// project picker's check of a folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "platform/shell.h"
#include "knowledge/project_knowledge/project_scan.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands::project {

// "Directory does not exist: <path>" for a non-folder (the old project keeps
// running). The open project itself: recent projects refreshed, a fresh scan,
// nothing restarted. Otherwise the old project's sessions, watcher, presence
// and sync orchestrator are stopped and its port file deleted, then the folder
// is opened. Takes the project open lock.
Result<project_knowledge::ProjectScan> switch_project(const platform::AppHandlePtr& app, state::AppState& state,
                                                      std::string_view path);

// Stops what runs for the open project besides its terminals (the watcher,
// presence, the sync orchestrator) and deletes the project's port file, so none
// of them acts on the folder afterwards. Failures are ignored.
void stop_project_services(state::AppState& state, const std::optional<std::filesystem::path>& root);

// True when `path` is a folder whose `.korvane` is a folder.
bool validate_repo_path(std::string_view path);

}  // namespace korvane::commands::project
