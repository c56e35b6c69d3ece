// The briefing's items built from what the task store and git gave: pure
// functions of their input, in the order the reply lists them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "knowledge/morning_briefing/morning_briefing.h"

namespace korvane::morning_briefing {

inline constexpr std::size_t kMaxModifiedFileItems = 20;

// The dependency lock files whose change the briefing points out.
inline constexpr std::string_view kLockFileNames[] = {
    "go.sum", "yarn.lock", "Cargo.lock", "poetry.lock", "Gemfile.lock", "pnpm-lock.yaml", "package-lock.json"};

// `Task "<id>" is in <stage> stage`, pointing at the task.
records::BriefingItem active_task_item(const std::string& task_id, const std::string& stage);

// The paths of `git log --name-only --pretty=format:` output: lines trimmed,
// empty lines and paths below ".korvane/" dropped, repeats removed keeping the
// first (newest) occurrence.
std::vector<std::string> changed_paths(std::string_view log_text);

// One "modified-file" item for each of the first 20 paths, then one overflow
// item counting the rest when there are more.
std::vector<records::BriefingItem> modified_file_items(const std::vector<std::string>& paths);

// One "dependency-change" item for every path (all of them, beyond the first
// 20 too) whose last segment is a lock-file name.
std::vector<records::BriefingItem> dependency_items(const std::vector<std::string>& paths);

// One "git-activity" item per line of `git log --oneline` output, in git's order.
std::vector<records::BriefingItem> activity_items(std::string_view oneline_text);

}  // namespace korvane::morning_briefing
