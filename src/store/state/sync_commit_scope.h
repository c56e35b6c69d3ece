// The scope of a group of uncommitted project-folder files that the sync
// orchestrator's auto-heal commits together, and its label in the message.
#pragma once

#include <string>
#include <utility>

namespace korvane::state {

struct SyncCommitScope {
  enum class Kind { backlog, task, scaffold, mixed };

  static SyncCommitScope backlog_files() { return {Kind::backlog, {}}; }
  static SyncCommitScope task_files(std::string task_id) { return {Kind::task, std::move(task_id)}; }
  static SyncCommitScope scaffold_files() { return {Kind::scaffold, {}}; }
  static SyncCommitScope mixed_files() { return {Kind::mixed, {}}; }

  Kind kind;
  std::string task_id;  // Kind::task only
};

// "backlog", "task <id>", "scaffold" or "mixed".
std::string sync_commit_scope_label(const SyncCommitScope& scope);

}  // namespace korvane::state
