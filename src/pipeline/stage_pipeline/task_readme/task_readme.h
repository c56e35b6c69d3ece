// The generated .korvane/README.md: project name, the task table and how to read
// the folder without the application.
#pragma once

#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "records/task_view/task_view.h"

namespace korvane::state {
class AppState;
}

namespace korvane::task_store {

inline constexpr std::string_view kProductSite = "https://korvane.dev";

// Rewrites README.md in the project folder from a whole listing of its task store,
// which update_readme_row then keeps (the state keeps the rows); a failed write
// is logged, never returned.
void regenerate_readme(state::AppState& state, const std::filesystem::path& korvane_dir);

// How long after a whole listing the README's kept rows stand for the store.
inline constexpr std::chrono::milliseconds kReadmeRowsTrust{2000};

// README.md after one task folder was written (created or changed): its row
// added or replaced in the rows the state kept from its last whole listing of
// the store, unless that listing is `trust` old or more on the services' steady
// clock (or there is none,
// or the folder cannot be summarised), when the store is listed whole again as
// regenerate_readme does. A failed write is logged, never returned.
void update_readme_row(state::AppState& state, const std::filesystem::path& korvane_dir,
                       const std::filesystem::path& task_folder,
                       std::chrono::steady_clock::duration trust = kReadmeRowsTrust);

// Drops every kept row, so the next update lists its store whole (for tests and benchmarks).
void forget_kept_readme_rows(state::AppState& state);

// The file's text for a project name and the tasks in list order (sorted here).
std::string compose_readme(std::string_view project_name, std::span<const records::TaskSummary> tasks);

// config.yaml's repo.name, else the folder holding .korvane (when UTF-8), else "project".
std::string readme_project_name(const std::filesystem::path& korvane_dir);

}  // namespace korvane::task_store
