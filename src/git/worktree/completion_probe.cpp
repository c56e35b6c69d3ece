// collect_completion_probe and its log event.
#include "git/worktree/completion_probe.h"

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

#include "base/logging/log.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/git_version.h"
#include "git/worktree/repo_queries.h"

namespace korvane::worktree {
namespace fs = std::filesystem;

namespace {

// Takes a snapshot of the task folder and the project's .korvane and flattens it into one log
// event. Its own file queries report through error codes, so a path that cannot be read ends up as
// a false or unset field. completion_write_problem picks the error text from the write's result
// and the state of the task folder, and log_completion_state_write_failure carries such a text
// beside the probe. Two folder tests are in use: is_folder follows links, is_plain_folder does
// not.
bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

}  // namespace

namespace {

// A directory itself, not a link to one.
bool is_plain_folder(const fs::path& path) {
  // symlink_status looks at the link itself, so a link to a folder gives false; so does a missing
  // path or a failed query.
  std::error_code error;
  return fs::is_directory(fs::symlink_status(path, error));
}

}  // namespace

CompletionProbe collect_completion_probe(const fs::path& repo_root, const fs::path& task_dir,
                                         std::optional<RemovalOutcome> removal, std::string_view shape,
                                         const GitTimeLimits& limits, std::string_view completion_mode) {
  CompletionProbe probe;
  std::error_code query;
  // This query follows links, while the test for task_dir_is_dir does not. A task folder replaced
  // by a link to a real folder therefore shows as exists=true, is_dir=false.
  const fs::file_status followed = fs::status(task_dir, query);
  if (!query && fs::exists(followed)) {
    probe.task_dir_exists = true;
    probe.task_dir_is_dir = is_plain_folder(task_dir);
  } else if (query) {
    probe.task_dir_os_error = query.value();
  }

  const fs::path korvane = repo_root / ".korvane";
  probe.korvane_dir_exists = is_folder(korvane);
  std::error_code error;
  fs::directory_iterator it(korvane, error);
  // A .korvane that exists but cannot be opened leaves count and names unset, which keeps it apart
  // from an empty folder with count 0.
  if (!error) {
    std::vector<std::string> names;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
      if (error) break;
      names.push_back(it->path().filename().string());
    }
    // An error in the middle of the listing drops the names read so far, so a partial count is not
    // reported as the full one.
    if (!error) {
      // Directory order is unspecified; sorting first makes the cut after 32 names repeatable.
      // With 40 entries the count is still 40.
      std::sort(names.begin(), names.end());
      std::string joined;
      for (std::size_t i = 0; i < names.size() && i < 32; ++i) joined += (i == 0 ? "" : ",") + names[i];
      probe.korvane_child_count = names.size();
      probe.korvane_children = std::move(joined);
    }
  }
  probe.tasks_dir_exists = is_folder(korvane / "tasks");
  probe.korvane_is_local_only = korvane_dir_is_ignored(repo_root, limits);
  probe.completion_mode = completion_mode.empty() ? "merge" : std::string(completion_mode);
  probe.worktree_korvane_shape = std::string(shape);
  probe.removal_outcome = removal ? std::string(removal_outcome_name(*removal)) : "not_attempted";
  probe.git_version = format_git_version(installed_git_version());
  return probe;
}

// The write's own error wins; the folder is looked at only after a write that worked. A link to a
// folder counts as missing here.
std::optional<std::string> completion_write_problem(const Result<void>& write, const fs::path& task_dir) {
  if (!write) return write.error();
  if (!is_plain_folder(task_dir)) return "task directory missing after cleanup";
  return std::nullopt;
}

void log_completion_state_write_failure(const CompletionProbe& probe, std::string_view error) {
  // The log field is a plain number, so -1 stands for a listing that failed and 0 for an empty
  // folder.
  const std::int64_t child_count =
      probe.korvane_child_count ? static_cast<std::int64_t>(*probe.korvane_child_count) : -1;
  logging::log_error("korvane_lib::commands::tasks::completion_probe",
                     "[complete_task] completion state write failed; task directory diagnostic",
                     {{"error", error},
                      {"task_dir_exists", probe.task_dir_exists},
                      {"task_dir_is_dir", probe.task_dir_is_dir},
                      {"task_dir_os_error", probe.task_dir_os_error.value_or(0)},
                      {"korvane_dir_exists", probe.korvane_dir_exists},
                      {"korvane_child_count", child_count},
                      {"korvane_children", probe.korvane_children ? std::string_view(*probe.korvane_children)
                                                                  : std::string_view("unknown")},
                      {"tasks_dir_exists", probe.tasks_dir_exists},
                      {"korvane_is_local_only", probe.korvane_is_local_only},
                      {"completion_mode", probe.completion_mode},
                      {"worktree_korvane_shape", probe.worktree_korvane_shape},
                      {"removal_outcome", probe.removal_outcome},
                      {"git_version", probe.git_version}});
}

}  // namespace korvane::worktree
