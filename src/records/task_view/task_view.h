// TaskSummary (one entry of the task list) and TaskDetail (one whole task), only ever
// written: compact text for command replies, and a value tree with keys in byte order for
// the agents' task tools. Nested records keep their state-file forms.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/record.h"
#include "records/front_matter/task_frontmatter.h"
#include "records/task_state/state_json.h"

namespace korvane::records {

// Whether a task belongs to no device, to this one or to another.
enum class TaskOwnership { unowned, mine, foreign };

// How the current stage's last agent ended when it left the stage unfinished and
// the builder did not stop it: failed (its crash retries spent, or timed out), or
// ended with the application (stopped by the quit, or gone with a crash of it).
enum class StageRunEnd { failed, ended_with_app };

// A release whose merge landed on this checkout's base branch only: origin refused the
// base's push, and nothing the task records has published it since. The task is
// completed, and the list says "not published" rather than done until a push does.
struct UnpublishedMerge {
  std::string base_branch;
  std::string at;
  std::string reason;
  bool operator==(const UnpublishedMerge&) const = default;
};

struct TaskSummary {
  std::string id;
  std::string title;
  std::string stage;
  std::string status;
  std::optional<std::string> type;
  std::uint32_t phase = 0;
  std::uint32_t total_phases = 0;
  std::optional<std::string> priority;
  std::optional<std::string> mode;
  std::string created_at;
  std::string updated_at;
  std::optional<std::vector<LinkedIssue>> linked_issues;
  std::optional<bool> is_looped_back;
  std::optional<bool> reverted_to_backlog;
  std::optional<std::string> cancelled_at;
  std::optional<std::string> reverted_backlog_item_id;
  std::optional<std::string> source_id;
  // The builder never sets failed or skipped here; those show as the stage's own status.
  std::optional<StageStatus> current_stage_status;
  std::optional<std::string> needs_you_since;
  std::optional<std::string> running_since;
  std::optional<StageRunEnd> stage_run_end;
  std::optional<std::string> follows_from;
  std::optional<std::vector<std::string>> followed_up_by;
  std::optional<std::uint32_t> size_points;
  std::optional<std::string> size_bucket;
  std::optional<TaskOwnership> ownership;
  std::optional<OwnerBuilder> owner_builder;
  std::optional<UnpublishedMerge> unpublished_merge;
  // Defined in task_view.cpp: with 30 members each implicit one is large, and many units
  // compiled their own copies.
  TaskSummary() noexcept;
  TaskSummary(const TaskSummary&);
  TaskSummary(TaskSummary&&) noexcept;
  TaskSummary& operator=(const TaskSummary&);
  TaskSummary& operator=(TaskSummary&&) noexcept;
  ~TaskSummary();
  bool operator==(const TaskSummary&) const;
};

struct TaskDetail {
  std::string id;
  std::string title;
  std::string stage;
  std::string status;
  std::optional<std::string> type;
  std::string created_at;
  std::string updated_at;
  std::uint32_t phase = 0;
  std::uint32_t total_phases = 0;
  std::string body;
  std::vector<nlohmann::json> events;
  std::optional<bool> needs_architecture;
  std::optional<bool> needs_design;
  std::optional<WorkflowClassification> workflow;
  std::optional<std::string> cancelled_at;
  std::optional<TextMap> stage_approvals;
  std::optional<std::string> completed_at;
  std::optional<TextMap> stage_content;
  std::optional<nlohmann::json> architecture_intel;
  std::optional<std::vector<LinkedIssue>> linked_issues;
  std::optional<codec::Map<StageState>> stages;
  std::optional<std::vector<LoopBackEntry>> loop_back_history;
  std::optional<std::string> follows_from;
  std::optional<std::vector<std::string>> followed_up_by;
  std::optional<std::string> worktree_path;
  std::optional<std::string> worktree_base_branch;
  std::optional<ReviewPayload> review_payload;
  std::optional<TextMap> gate_policies;
  std::optional<TextMap> stage_models;
  std::optional<bool> reverted_to_backlog;
  std::optional<std::string> reverted_backlog_item_id;
  std::optional<std::string> source_id;
  std::optional<std::uint32_t> size_points;
  std::optional<std::string> size_bucket;
  std::optional<TaskOwnership> ownership;
  std::optional<OwnerBuilder> owner_builder;
  // Defined in task_view.cpp: with 36 members each implicit one is large, and many units
  // compiled their own copies.
  TaskDetail() noexcept;
  TaskDetail(const TaskDetail&);
  TaskDetail(TaskDetail&&) noexcept;
  TaskDetail& operator=(const TaskDetail&);
  TaskDetail& operator=(TaskDetail&&) noexcept;
  ~TaskDetail();
  bool operator==(const TaskDetail&) const;
};

// The members copied unchanged from the state file and the front matter (`followsFrom`
// from the state, else the front matter). What is derived (looped back, reverted, the
// current stage status, waiting and running times, follow-ups, ownership) stays absent
// for the caller to fill.
TaskSummary task_summary_from(const StateJson& state, const TaskFrontmatter& frontmatter, std::string title);
TaskDetail task_detail_from(const StateJson& state, const TaskFrontmatter& frontmatter, std::string title,
                            std::string body);

// Appends the compact text of one record.
void serialize_task_summary(std::string& out, const TaskSummary& summary);
void serialize_task_view(std::string& out, const TaskDetail& detail);

// The reply of the task list: "[", the summaries joined by ",", "]".
std::string serialize_task_list(std::span<const TaskSummary> summaries);

// The value tree: every object, the record's own included, keyed in byte order.
nlohmann::json task_to_json(const TaskDetail& detail);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct EnumSpec<records::TaskOwnership> {
  static constexpr std::array<std::string_view, 3> names{"unowned", "mine", "foreign"};
};

template <>
struct EnumSpec<records::StageRunEnd> {
  static constexpr std::array<std::string_view, 2> names{"failed", "ended_with_app"};
};

template <>
struct Spec<records::TaskSummary> {
  using T = records::TaskSummary;
  static constexpr std::string_view name = "TaskSummary";
  static inline const auto fields = std::tuple{
      req("id", &T::id),
      req("title", &T::title),
      req("stage", &T::stage),
      req("status", &T::status),
      opt("type", &T::type, Write::NullIfAbsent),
      req("phase", &T::phase),
      req("totalPhases", &T::total_phases),
      opt("priority", &T::priority, Write::NullIfAbsent),
      opt("mode", &T::mode),
      req("createdAt", &T::created_at),
      req("updatedAt", &T::updated_at),
      opt("linkedIssues", &T::linked_issues),
      opt("isLoopedBack", &T::is_looped_back),
      opt("revertedToBacklog", &T::reverted_to_backlog),
      opt("cancelledAt", &T::cancelled_at),
      opt("revertedBacklogItemId", &T::reverted_backlog_item_id),
      opt("sourceId", &T::source_id),
      opt("currentStageStatus", &T::current_stage_status),
      opt("needsYouSince", &T::needs_you_since),
      opt("runningSince", &T::running_since),
      opt("stageRunEnd", &T::stage_run_end),
      opt("followsFrom", &T::follows_from),
      opt("followedUpBy", &T::followed_up_by),
      opt("sizePoints", &T::size_points),
      opt("sizeBucket", &T::size_bucket),
      opt("ownership", &T::ownership),
      opt("ownerBuilder", &T::owner_builder),
      opt("unpublishedMerge", &T::unpublished_merge),
  };
};

template <>
struct Spec<records::UnpublishedMerge> {
  using T = records::UnpublishedMerge;
  static constexpr std::string_view name = "UnpublishedMerge";
  static inline const auto fields = std::tuple{
      req("baseBranch", &T::base_branch),
      req("at", &T::at),
      req("reason", &T::reason),
  };
};

template <>
struct Spec<records::TaskDetail> {
  using T = records::TaskDetail;
  static constexpr std::string_view name = "TaskDetail";
  static inline const auto fields = std::tuple{
      req("id", &T::id),
      req("title", &T::title),
      req("stage", &T::stage),
      req("status", &T::status),
      opt("type", &T::type, Write::NullIfAbsent),
      req("createdAt", &T::created_at),
      req("updatedAt", &T::updated_at),
      req("phase", &T::phase),
      req("totalPhases", &T::total_phases),
      req("body", &T::body),
      req("events", &T::events),
      opt("needsArchitecture", &T::needs_architecture),
      opt("needsDesign", &T::needs_design),
      opt("workflow", &T::workflow),
      opt("cancelledAt", &T::cancelled_at),
      opt("stageApprovals", &T::stage_approvals),
      opt("completedAt", &T::completed_at),
      opt("stageContent", &T::stage_content),
      opt("architectureIntel", &T::architecture_intel),
      opt("linkedIssues", &T::linked_issues),
      opt("stages", &T::stages),
      opt("loopBackHistory", &T::loop_back_history),
      opt("followsFrom", &T::follows_from),
      opt("followedUpBy", &T::followed_up_by),
      opt("worktreePath", &T::worktree_path),
      opt("worktreeBaseBranch", &T::worktree_base_branch),
      opt("reviewPayload", &T::review_payload),
      opt("gatePolicies", &T::gate_policies),
      opt("stageModels", &T::stage_models),
      opt("revertedToBacklog", &T::reverted_to_backlog),
      opt("revertedBacklogItemId", &T::reverted_backlog_item_id),
      opt("sourceId", &T::source_id),
      opt("sizePoints", &T::size_points),
      opt("sizeBucket", &T::size_bucket),
      opt("ownership", &T::ownership),
      opt("ownerBuilder", &T::owner_builder),
  };
};

}  // namespace korvane::codec
