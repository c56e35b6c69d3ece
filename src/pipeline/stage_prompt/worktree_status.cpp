// The Step 0 note and the worktree sync status section.
#include "pipeline/stage_prompt/worktree_status.h"

#include <system_error>

#include "base/read_text_file.h"
#include "base/utf8.h"
#include "pipeline/stage_prompt/prompt_texts.h"
#include "pipeline/stage_prompt/task_events.h"
#include "git/sync_state/orchestrator_online.h"

namespace korvane::stage_prompt {
namespace {

// The worktree's MERGE_HEAD, through the "gitdir:" line of a linked worktree's .git file.
bool merge_head_present(const std::filesystem::path& worktree) {
  // The plain .git folder is the default and stays in place unless a "gitdir:" line is read below.
  std::filesystem::path git_folder = worktree / ".git";
  if (auto dot_git = read_text_file(worktree / ".git")) {
    std::string_view first = *dot_git;
    // Without a line feed, find gives npos and substr keeps the whole text, so a file holding one
    // unterminated line works too.
    first = first.substr(0, first.find('\n'));
    if (first.ends_with('\r')) first.remove_suffix(1);
    first = trim_white_space(first);
    if (first.starts_with("gitdir:")) {
      const std::filesystem::path target(std::string(trim_white_space(first.substr(7))));
      // A relative target is resolved against the worktree, not the process's working directory:
      // "gitdir: ../main/.git/worktrees/x" is looked up starting from the worktree folder.
      git_folder = target.is_absolute() ? target : worktree / target;
    }
  }
  std::error_code error;
  return std::filesystem::exists(git_folder / "MERGE_HEAD", error);
}

bool is_sync_event(std::string_view type) {
  return type == "worktree_synced" || type == "worktree_sync_skipped" || type == "worktree_sync_conflict" ||
         type == "worktree_sync_invocation_failed";
}

}  // namespace

std::optional<std::string> step0_note(const records::StateJson& snapshot, std::string_view stage) {
  if (stage != "implementation") return std::nullopt;
  // The path is tested first because the optional may only be dereferenced when it is set.
  const bool merge_head = snapshot.worktree_path && merge_head_present(*snapshot.worktree_path);
  // Only the newest "worktree_" event counts here, so a conflict followed by "worktree_synced" no
  // longer raises the gate by itself, while a MERGE_HEAD on disk still does.
  const auto* newest_worktree_event =
      newest_event(snapshot.events, [](std::string_view type) { return type.starts_with("worktree_"); });
  const bool conflict = newest_worktree_event && event_text(*newest_worktree_event, "type") == "worktree_sync_conflict";
  if (merge_head || conflict) {
    // A second search is needed: when MERGE_HEAD raised the gate, the newest worktree event may be
    // of another type, and an older conflict event then supplies the details.
    const auto* event =
        newest_event(snapshot.events, [](std::string_view type) { return type == "worktree_sync_conflict"; });
    if (!event)
      return texts::merge_conflict_gate("(unknown)", "(unknown)", "(no event recorded — MERGE_HEAD detected on disk)");
    return texts::merge_conflict_gate(event_text(*event, "base_branch").value_or("(unknown)"),
                                      event_text(*event, "timestamp").value_or("(unknown)"),
                                      event_text(*event, "conflict_message").value_or("(no message captured)"));
  }
  if (!sync_state::sync_orchestrator_online()) return std::nullopt;
  std::string base = "the shared base";
  // Events of every type are considered, newest first, and the first one naming a base branch
  // wins; otherwise the general phrase stays.
  for (auto event = snapshot.events.rbegin(); event != snapshot.events.rend(); ++event) {
    if (auto named = event_text(*event, "base_branch")) {
      base = *named;
      break;
    }
  }
  return texts::orchestrator_note(base);
}

std::optional<std::string> worktree_sync_section(const records::StateJson& snapshot, std::string_view stage) {
  // The predicate accepts only events with one of four text types, which is why the type can be
  // dereferenced below without a check.
  const auto* event = newest_event(snapshot.events, is_sync_event);
  if (!event) {
    if (snapshot.worktree_path) return texts::not_yet_synced_text();
    return std::nullopt;
  }
  const std::string type = *event_text(*event, "type");
  const std::string base = event_text(*event, "base_branch").value_or("(unknown)");
  const std::string time = event_text(*event, "timestamp").value_or("(unknown)");
  if (type == "worktree_synced") {
    const auto merged = event_integer(*event, "merged_commits");
    // A missing or negative count is shown as 0, so -3 gives 0 and 5 stays 5.
    return texts::synced_text(base, time, merged && *merged >= 0 ? *merged : 0);
  }
  if (type == "worktree_sync_skipped") return texts::up_to_date_text(base, time);
  if (type == "worktree_sync_conflict") {
    const std::string detail = event_text(*event, "conflict_message").value_or("(no message captured)");
    if (stage == "implementation" || stage == "release")
      return texts::resolving_stage_conflict_text(base, time, detail);
    return texts::other_stage_conflict_text(base, time, detail);
  }
  // Only "worktree_sync_invocation_failed" gets this far, since the other three accepted types
  // have returned. A type added to is_sync_event without its own branch would be worded as a
  // failure too.
  return texts::sync_failure_text(base, time, event_text(*event, "error_message").value_or("(no error captured)"));
}

}  // namespace korvane::stage_prompt
