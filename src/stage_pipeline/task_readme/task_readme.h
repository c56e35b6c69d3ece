// The generated .korvane/README.md: project name, the task table and how to read
// the folder without the application.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "records/task_view/task_view.h"

namespace korvane::task_store {

inline constexpr std::string_view kProductSite = "https://korvane.dev";

// Rewrites README.md in the project folder; a failed write is logged, never returned.
void regenerate_readme(const std::filesystem::path& korvane_dir);

// The file's text for a project name and the tasks in list order (sorted here).
std::string compose_readme(std::string_view project_name,
                           std::span<const records::TaskSummary> tasks);

// config.yaml's repo.name, else the folder holding .korvane (when UTF-8), else "project".
std::string readme_project_name(const std::filesystem::path& korvane_dir);

}  // namespace korvane::task_store
