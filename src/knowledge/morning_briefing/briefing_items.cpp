// The briefing's item texts and ids.
#include "knowledge/morning_briefing/briefing_items.h"

#include <algorithm>
#include <unordered_set>

#include "base/text_lines.h"
#include "base/utf8.h"

namespace korvane::morning_briefing {
namespace {

using records::BriefingCategory;
using records::BriefingTarget;

BriefingTarget file_target(const std::string& path) { return BriefingTarget{"file", std::nullopt, path}; }

// Each line of git's decoded output, trimmed, empty ones dropped.
std::vector<std::string_view> trimmed_lines(std::string_view text) {
  // These are views into the caller's text, so they must not outlive it.
  std::vector<std::string_view> lines;
  for (std::string_view line : split_lines(text)) {
    line = trim_white_space(line);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

records::BriefingItem active_task_item(const std::string& task_id, const std::string& stage) {
  return {"active-task-" + task_id, BriefingCategory::active_task, "Task \"" + task_id + "\" is in " + stage + " stage",
          std::nullopt, BriefingTarget{"task", task_id, std::nullopt}};
}

// Git log lists the newest commit first, so keeping the first occurrence orders the paths by their
// latest change. The lines "a.cpp", "b.cpp", "a.cpp" give a.cpp, b.cpp.
std::vector<std::string> changed_paths(std::string_view log_text) {
  std::vector<std::string> paths;
  std::unordered_set<std::string_view> seen;
  for (std::string_view line : trimmed_lines(log_text)) {
    // The trailing slash matters: a file such as ".korvane-notes" at the root is still listed.
    if (line.starts_with(".korvane/")) continue;
    if (seen.insert(line).second) paths.emplace_back(line);
  }
  return paths;
}

std::vector<records::BriefingItem> modified_file_items(const std::vector<std::string>& paths) {
  std::vector<records::BriefingItem> items;
  const std::size_t shown = std::min(paths.size(), kMaxModifiedFileItems);
  for (std::size_t i = 0; i < shown; ++i) {
    std::string id = paths[i];
    // Only the id loses its slashes: "src/app/main.cpp" gives "modified-file-src-app-main.cpp",
    // while the text and the target keep the real path.
    std::replace(id.begin(), id.end(), '/', '-');
    items.push_back({"modified-file-" + id, BriefingCategory::modified_file, paths[i] + " was modified", std::nullopt,
                     file_target(paths[i])});
  }
  // With 23 paths the list holds 20 file items and then "3 more files changed"; with exactly 20
  // there is no overflow item. That item has no target, as it stands for several files.
  if (paths.size() > kMaxModifiedFileItems) {
    items.push_back({"modified-file-overflow", BriefingCategory::modified_file,
                     std::to_string(paths.size() - kMaxModifiedFileItems) + " more files changed", std::nullopt,
                     std::nullopt});
  }
  return items;
}

std::vector<records::BriefingItem> dependency_items(const std::vector<std::string>& paths) {
  std::vector<records::BriefingItem> items;
  for (const std::string& path : paths) {
    // Only the last segment is compared, exactly and with case: "web/yarn.lock" matches through
    // "yarn.lock", "my-yarn.lock" does not. A path without a slash is its own name.
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (std::find(std::begin(kLockFileNames), std::end(kLockFileNames), name) == std::end(kLockFileNames)) continue;
    items.push_back({"dependency-change-" + name, BriefingCategory::dependency_change,
                     name + " was updated \u2014 dependencies may have changed", std::nullopt, file_target(path)});
  }
  return items;
}

std::vector<records::BriefingItem> activity_items(std::string_view oneline_text) {
  std::vector<records::BriefingItem> items;
  for (std::string_view line : trimmed_lines(oneline_text)) {
    // The first space ends the hash: "a1b2c3d Fix the parser" splits into "a1b2c3d" and "Fix the
    // parser". On a line without a space, find gives npos, so substr takes the whole line as the
    // hash and the message stays empty.
    const std::size_t space = line.find(' ');
    const std::string hash(line.substr(0, space));
    const std::string message(space == std::string_view::npos ? std::string_view() : line.substr(space + 1));
    items.push_back(
        {"git-activity-" + hash, BriefingCategory::git_activity, hash + " " + message, std::nullopt, std::nullopt});
  }
  return items;
}

}  // namespace korvane::morning_briefing
