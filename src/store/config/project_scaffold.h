// The fixed layout of a project's .korvane/ folder: created on initialisation, topped up on
// every open (only what is missing is added), and checked for the front end.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace korvane::config {

inline constexpr std::array<std::string_view, 9> kStandardSubfolders = {
    "tasks", "design-system", "project-profile", "checkpoints", "bugs", "releases", "memory", "backlog", "chats"};

// A new .korvane/.gitignore: machine-local files and folders that must never be committed.
inline constexpr std::string_view kNewGitignore =
    "checkpoints/\n.mcp-port\nmemory.db\nmemory/.migration-backup/\nsessions/\n.sync.lock\nsync-log.json\nchats/\n"
    "project-profile/status.json\ndesign-system/status.json\nops-rules/status.json\nreviews/curator/status.json\n"
    ".*.tmp\n";

// The files and folders of .korvane/ that describe one checkout's own run (its
// locks, port file, sync log, session and chat records, and the statuses of the
// set-up, extraction and curator runs it started), relative to the repository
// root and without a trailing slash. Two checkouts write them independently, so
// sharing one through git only ever makes conflicts: the ignore file lists them
// and a repository that committed one stops tracking it.
std::vector<std::string> checkout_own_paths();

// The `.gitignore` with every kept-current entry present: the text unchanged when nothing
// is missing, else the text (ended by a line feed) with the missing entries appended.
std::string gitignore_with_local_entries(std::string_view existing);

// Creates the subfolders, the default config.yaml, .gitignore and the seed files that are
// missing; existing files are never changed, except that .gitignore gains missing entries.
// Stops at the first failure ("Failed to create .korvane/tasks/: ...").
Result<void> scaffold_korvane_dir(const std::filesystem::path& korvane_dir);

struct ConfigValidationResult {
  bool valid = true;
  std::vector<std::string> issues;
};

// The layout check of validate_korvane_dir; fails only when config.yaml exists but
// cannot be read ("Failed to read config.yaml: ...").
Result<ConfigValidationResult> validate_korvane_dir(const std::filesystem::path& korvane_dir);

// Empties checkpoints/ (kept, empty); a missing folder is success and creates nothing.
Result<void> clear_checkpoints(const std::filesystem::path& korvane_dir);

// The name the builder must type to delete the project folder: repo.name of config.yaml
// when readable and set, else the repository folder's own name (invalid UTF-8 replaced).
std::string removal_confirmation_name(const std::filesystem::path& repo_root);

// The file-system part of remove_korvane_dir: the name check, then deleting .korvane/ whole
// ("Confirmation name does not match. Expected \"<name>\"", "Failed to remove .korvane/: ...").
// The caller refuses while terminal sessions are live and stops the watcher first.
Result<void> check_removal_confirmation(const std::filesystem::path& repo_root, std::string_view confirm_name);
Result<void> delete_korvane_dir(const std::filesystem::path& repo_root);

}  // namespace korvane::config
