// The pieces of the pull-request queue and of its "Fix now" repair.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace korvane::release {

struct AwaitingMergeTask {
  std::string task_id;
  std::string title;
  std::string branch;  // "feature/<id>"
  std::optional<std::string> pr_url;
  bool operator==(const AwaitingMergeTask&) const = default;
};

// One row of the pull-request queue.
struct PullRequestQueueEntry {
  std::string task_id;
  std::string title;
  std::optional<std::uint64_t> pr_number;
  std::optional<std::string> pr_url;
  std::string pr_state;
  std::optional<std::string> head_ref_name;
  std::optional<std::string> base_ref_name;
  std::optional<std::string> mergeable;
  std::optional<std::string> merge_state_status;
  std::optional<std::string> review_decision;
  std::uint32_t checks_total = 0, checks_passing = 0, checks_failing = 0, checks_pending = 0;
  std::uint32_t comment_count = 0;
  std::optional<std::string> last_comment_author, last_comment_at, last_comment_body;
  bool operator==(const PullRequestQueueEntry&) const = default;
};

// The row's JSON form, keys in their order, absent values as null.
std::string serialize_pull_request_queue_entry(const PullRequestQueueEntry& entry);

// The row of a task from its open pull request as `gh pr list --json` gave it;
// missing or mistyped keys give absent values.
PullRequestQueueEntry pull_request_queue_entry(const AwaitingMergeTask& task, const nlohmann::json& pr);

// What `gh pr view` said of a task branch without an open pull request.
struct UnlistedMerged {};
struct UnlistedClosed {
  std::optional<std::string> url;
};
struct UnlistedUnknown {
  std::optional<std::string> url;
};
using UnlistedPullRequestState = std::variant<UnlistedMerged, UnlistedClosed, UnlistedUnknown>;
UnlistedPullRequestState classify_unlisted_pull_request(const std::optional<std::string>& state,
                                                        const std::optional<std::string>& url);

// A row without pull-request details ("CLOSED" or "UNKNOWN"). Its head is the
// task's own branch: a pull request closed on the host keeps its branch there
// until someone deletes it, so the row never calls it gone.
PullRequestQueueEntry placeholder_queue_entry(const AwaitingMergeTask& task, std::string_view state,
                                              const std::optional<std::string>& url);

// One record per task folder whose state has status "awaiting_merge"; title
// from the document's first "# " heading, else the id. A task folder reached
// through a symbolic link is left out with a warning, and a linked task.md is
// not read (task_store::read_task_md). Never fails.
std::vector<AwaitingMergeTask> collect_awaiting_merge_tasks(const std::filesystem::path& tasks_dir);

// The instruction the implementer gets to integrate the advanced base branch.
std::string fix_now_instruction(std::string_view task_id, std::string_view base,
                                const std::vector<std::string>& conflict_files);

}  // namespace korvane::release
