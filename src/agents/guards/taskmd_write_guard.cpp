// Task record write guard: refuses direct writes of a task's task.md and state.json.
#include "agents/guards/taskmd_write_guard.h"

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "agents/guards/hook_answer.h"
#include "agents/guards/hook_paths.h"
#include "agents/guards/hook_request.h"
#include "agents/guards/violation_log.h"

namespace korvane::guards {

namespace {

constexpr std::string_view kStateName = "state.json";
constexpr std::string_view kDocumentName = "task.md";

// The record file a target is: named directly in the folder (the folder itself and
// anything in a subfolder are not), or the same file under another name (a hard link).
std::optional<std::string_view> protected_record(const std::vector<std::string>& targets, std::string_view folder) {
  for (const std::string& target : targets) {
    auto rest = strip_folder(target, folder);
    if (rest && rest->size() == 1 && is_valid_utf8(rest->front())) {
      for (std::string_view name : {kStateName, kDocumentName}) {
        if (rest->front() == name) return name;
      }
    }
    for (std::string_view name : {kStateName, kDocumentName}) {
      if (same_file(target, join_path(folder, name))) return name;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string taskmd_document_message(std::string_view path, std::string_view stage) {
  struct StageWriter {
    std::string_view stage;
    std::string_view tool;
    std::string_view more;
  };
  static constexpr StageWriter kWriters[] = {
      {"scope", "korvane_update_scope", ""},
      {"design", "korvane_update_stage_content", ""},
      {"architecture", "korvane_update_architecture_intel", ""},
      {"implementation", "korvane_update_stage_content",
       " Scope changes go through korvane_update_scope and phase-plan changes through korvane_amend_phase_plan."},
      {"review", "korvane_submit_review", ""},
  };
  std::string message = "korvane blocked a write to ";
  message += path;
  message +=
      " \u2014 the task record's task.md is owned by the korvane MCP server and must not be "
      "edited directly. A raw edit bypasses the structural validator (which requires the ";
  for (const StageWriter& writer : kWriters) {
    if (writer.stage != stage) continue;
    const std::string name(writer.stage);
    message += name + " content's headings), the live UI preview, and the orchestration state update, so the " + name +
               " content never reaches the intel pane and the approval buttons never arm. Write " + name +
               " content with the " + std::string(writer.tool) + " MCP tool instead." + std::string(writer.more);
    return message;
  }
  message +=
      "release content's headings), the live UI preview, and the orchestration state update, "
      "so release notes never reach the intel pane and the approval buttons never arm. Write "
      "release content with the korvane_update_stage_content MCP tool instead.";
  return message;
}

std::string taskmd_state_message(std::string_view path) {
  std::string message = "korvane blocked a write to ";
  message += path;
  message +=
      " \u2014 the task record's state.json is orchestrator-managed and is written directly by "
      "korvane's native backend, never by an agent. Do not hand-edit it; use the korvane MCP "
      "tools (e.g. korvane_update_stage_content, korvane_request_review) to update task state.";
  return message;
}

std::optional<int> run_taskmd_write_guard(CommandLine args) {
  if (!claims_call(args, kTaskmdWriteGuardWord)) return std::nullopt;
  const GuardOptions options(args, {"--task-id", "--task-dir", "--main-task-dir", "--stage"});
  auto input = read_standard_input();
  if (!input) return 0;
  auto task_dir = options.get("--task-dir");
  if (!task_dir) return 0;
  auto request = parse_hook_request(*input);
  if (!request) return 0;
  auto path = hook_write_path(*request);
  if (!path) return 0;

  // Inside a task worktree the record folder is reached through the worktree's
  // .korvane link; the main checkout's folder is named as well, so a write is
  // refused by either path, and when the link is missing. A folder that does
  // not resolve judges nothing.
  const std::vector<std::string> targets = resolve_targets(*path);
  std::optional<std::string_view> record;
  for (auto folder_option : {task_dir, options.get("--main-task-dir")}) {
    if (!folder_option) continue;
    auto folder = canonical_form(*folder_option);
    if (folder) record = protected_record(targets, *folder);
    if (record) break;
  }
  if (!record) return 0;
  const std::string message = *record == kStateName
                                  ? taskmd_state_message(*path)
                                  : taskmd_document_message(*path, options.get("--stage").value_or("release"));
  if (auto task_id = options.get("--task-id")) {
    log_violation("korvane-taskmd-guard", *task_id, {*path});
  }
  print_deny_answer(message);
  return 0;
}

}  // namespace korvane::guards
