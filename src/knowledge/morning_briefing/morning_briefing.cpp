// Gathering the briefing: the task store walk and the two git runs.
#include "knowledge/morning_briefing/morning_briefing.h"

#include <chrono>
#include <system_error>

#include "base/time_text.h"
#include "knowledge/morning_briefing/briefing_items.h"
#include "knowledge/morning_briefing/briefing_window.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_folder.h"
#include "git/worktree/git_runner.h"

namespace korvane::morning_briefing {
namespace {

namespace fs = std::filesystem;

// Tasks whose status is "active" in the implementation or review stage, in
// the order the folder lists them. A task reached through a symbolic link (the
// store, its folder or its files come from collaborators through git) or whose
// state cannot be read is left out.
std::vector<records::BriefingItem> active_task_items(const fs::path& tasks_dir) {
  std::vector<records::BriefingItem> items;
  std::error_code error;
  fs::directory_iterator entries(tasks_dir, error);
  if (error) return items;
  for (const fs::directory_entry& entry : entries) {
    std::error_code status_error;
    if (!fs::is_directory(entry.symlink_status(status_error))) continue;
    if (task_store::linked_task_path(entry.path())) continue;
    auto state = task_store::read_state_json_as_stored(entry.path());
    if (!state) continue;
    if (state->status != "active" || (state->stage != "implementation" && state->stage != "review")) continue;
    items.push_back(active_task_item(state->id, state->stage));
  }
  return items;
}

// git's decoded standard output in the project root; none when git cannot be
// started, is stopped by its time limit or exits with another code than 0.
std::optional<std::string> git_log(const fs::path& root, std::vector<std::string> args,
                                   const worktree::GitTimeLimits& limits) {
  auto output = worktree::run_git_call({.folder = root, .args = std::move(args), .limits = limits});
  if (!output || !output->ok()) return std::nullopt;
  return output->out();
}

}  // namespace

MorningBriefing gather_morning_briefing(const fs::path& root, const std::optional<fs::path>& tasks_dir,
                                        std::string_view since_timestamp, const worktree::GitTimeLimits& limits) {
  const std::string since = "--since=" + briefing_window_start(since_timestamp, std::chrono::system_clock::now());
  MorningBriefing briefing;
  if (tasks_dir) briefing.findings = active_task_items(*tasks_dir);

  const std::vector<std::string> paths =
      changed_paths(git_log(root, {"log", since, "--name-only", "--pretty=format:"}, limits).value_or(std::string()));
  for (auto& item : modified_file_items(paths)) briefing.findings.push_back(std::move(item));
  for (auto& item : dependency_items(paths)) briefing.findings.push_back(std::move(item));

  const std::string commits =
      git_log(root, {"log", "--oneline", since, "--no-merges", "-20"}, limits).value_or(std::string());
  for (auto& item : activity_items(commits)) briefing.findings.push_back(std::move(item));

  briefing.generated_at = now_rfc3339_offset();
  return briefing;
}

}  // namespace korvane::morning_briefing
