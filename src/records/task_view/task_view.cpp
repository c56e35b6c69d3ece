// Building and writing the task list item and the task detail.
#include "records/task_view/task_view.h"

#include "base/codec/json_emitter.h"

namespace korvane::records {

TaskSummary::TaskSummary() noexcept = default;
TaskSummary::TaskSummary(const TaskSummary&) = default;
// Being noexcept, this lets a growing std::vector of summaries move its elements instead of
// copying them.
TaskSummary::TaskSummary(TaskSummary&&) noexcept = default;
TaskSummary& TaskSummary::operator=(const TaskSummary&) = default;
TaskSummary& TaskSummary::operator=(TaskSummary&&) noexcept = default;
TaskSummary::~TaskSummary() = default;
bool TaskSummary::operator==(const TaskSummary&) const = default;

TaskDetail::TaskDetail() noexcept = default;
TaskDetail::TaskDetail(const TaskDetail&) = default;
TaskDetail::TaskDetail(TaskDetail&&) noexcept = default;
TaskDetail& TaskDetail::operator=(const TaskDetail&) = default;
TaskDetail& TaskDetail::operator=(TaskDetail&&) noexcept = default;
TaskDetail::~TaskDetail() = default;
// Defaulted, so it compares every member, the event list and nested records included; a member
// added to the struct joins in without an edit here.
bool TaskDetail::operator==(const TaskDetail&) const = default;

namespace {

// The state wins whenever its value is set, even to empty text: "" in the state hides "t-1" in the
// front matter.
std::optional<std::string> parent_of(const StateJson& state, const TaskFrontmatter& frontmatter) {
  return state.follows_from ? state.follows_from : frontmatter.follows_from;
}

}  // namespace

// The title belongs to neither record, so the caller supplies it. `stage_run_end` and
// `unpublished_merge` are also left absent here, beside the derived members the header lists.
TaskSummary task_summary_from(const StateJson& state, const TaskFrontmatter& frontmatter, std::string title) {
  TaskSummary s;
  s.id = state.id;
  s.title = std::move(title);
  s.stage = state.stage;
  s.status = state.status;
  s.type = frontmatter.type;
  s.phase = state.phase;
  s.total_phases = state.total_phases;
  // An absent priority, like an absent type, is still written as null, while an absent mode leaves
  // its key out.
  s.priority = frontmatter.priority;
  s.mode = frontmatter.mode;
  s.created_at = state.created_at;
  s.updated_at = state.updated_at;
  s.linked_issues = frontmatter.linked_issues;
  s.cancelled_at = state.cancelled_at;
  s.reverted_backlog_item_id = state.reverted_backlog_item_id;
  s.source_id = frontmatter.source_id;
  s.follows_from = parent_of(state, frontmatter);
  s.size_points = state.size_points;
  s.size_bucket = state.size_bucket;
  s.owner_builder = state.owner_builder;
  return s;
}

// Everything taken from the state is copied, so the detail stays valid after the state is gone, at
// a cost that grows with the event log and stage content. Title and body are moved in, so a caller
// can hand over a large body without a copy.
TaskDetail task_detail_from(const StateJson& state, const TaskFrontmatter& frontmatter, std::string title,
                            std::string body) {
  TaskDetail d;
  d.id = state.id;
  d.title = std::move(title);
  d.stage = state.stage;
  d.status = state.status;
  d.type = frontmatter.type;
  d.created_at = state.created_at;
  d.updated_at = state.updated_at;
  d.phase = state.phase;
  d.total_phases = state.total_phases;
  d.body = std::move(body);
  d.events = state.events;
  d.needs_architecture = state.needs_architecture;
  d.needs_design = state.needs_design;
  d.workflow = state.workflow;
  d.cancelled_at = state.cancelled_at;
  d.stage_approvals = state.stage_approvals;
  d.completed_at = state.completed_at;
  d.stage_content = state.stage_content;
  d.architecture_intel = state.architecture_intel;
  d.linked_issues = frontmatter.linked_issues;
  d.stages = state.stages;
  d.loop_back_history = state.loop_back_history;
  // Shares parent_of with the summary, so the list and the detail name the same parent for a task.
  d.follows_from = parent_of(state, frontmatter);
  // The base branch override and the last sync time stay behind in the state; the detail has no
  // members for them.
  d.worktree_path = state.worktree_path;
  d.worktree_base_branch = state.worktree_base_branch;
  d.review_payload = state.review_payload;
  d.gate_policies = state.gate_policies;
  d.stage_models = state.stage_models;
  d.reverted_backlog_item_id = state.reverted_backlog_item_id;
  d.source_id = frontmatter.source_id;
  d.size_points = state.size_points;
  d.size_bucket = state.size_bucket;
  d.owner_builder = state.owner_builder;
  return d;
}

void serialize_task_summary(std::string& out, const TaskSummary& summary) { out += codec::to_compact(summary); }

void serialize_task_view(std::string& out, const TaskDetail& detail) { out += codec::to_compact(detail); }

// One emitter writes the whole list into a single text, and it places the commas, since the loop
// adds none. An empty span gives "[]".
std::string serialize_task_list(std::span<const TaskSummary> summaries) {
  codec::JsonEmitter emitter(codec::Layout::Compact);
  emitter.begin_array();
  for (const auto& summary : summaries) codec::Codec<TaskSummary>::write(emitter, summary);
  emitter.end_array();
  return emitter.take();
}

// Key order differs from serialize_task_view, which follows the field list: there "id" comes
// first, while here "body" comes before "id".
nlohmann::json task_to_json(const TaskDetail& detail) { return codec::to_value(detail); }

}  // namespace korvane::records
