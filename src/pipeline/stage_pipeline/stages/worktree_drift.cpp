// Worktree snapshots and the drift check between an approval request and its approval.
#include "pipeline/stage_pipeline/stages/worktree_drift.h"

#include <system_error>

#include <nlohmann/json.hpp>

#include "base/digest/sha256_hex.h"
#include "store/task_store/derived_status.h"
#include "git/worktree/git_runner.h"

namespace korvane::stages {
namespace {

constexpr std::string_view kSweepRationale =
    "Routine sync drift: HEAD fast-forwarded (stale HEAD is a strict ancestor of current) with "
    "a byte-identical dirty-status digest; swept forward automatically without waking an agent.";

nlohmann::json drift_event(std::string_view type, std::string_view stage, std::optional<std::uint32_t> phase,
                           std::string_view timestamp) {
  // These three keys are common to the drift events. "phase" is added only when there is one, so a
  // stage without phases gets no such key rather than a null.
  nlohmann::json event = {{"type", type}, {"stage", stage}, {"timestamp", timestamp}};
  if (phase) event["phase"] = *phase;
  return event;
}

}  // namespace

std::optional<WorktreeSnapshot> worktree_head_and_status_digest(const std::filesystem::path& worktree,
                                                                const worktree::GitTimeLimits& limits) {
  std::error_code error;
  // The error_code overload turns a file system error into "not a directory", so it ends as no
  // snapshot instead of an exception.
  if (!std::filesystem::is_directory(worktree, error)) return std::nullopt;
  auto head = worktree::run_git_call({.folder = worktree, .args = {"rev-parse", "--short", "HEAD"}, .limits = limits});
  if (!head || !head->ok() || head->out().empty()) return std::nullopt;
  auto status = worktree::run_git_call({.folder = worktree, .args = {"status", "--porcelain"}, .limits = limits});
  // Unlike HEAD, empty output is accepted here: a clean worktree prints nothing, and the digest of
  // empty output is what marks it as clean.
  if (!status || !status->ok()) return std::nullopt;
  auto digest = digest::sha256_hex(status->out_bytes());
  if (!digest) return std::nullopt;
  return WorktreeSnapshot{.head = head->out(), .status_digest = *digest};
}

bool is_ancestor(const std::filesystem::path& worktree, std::string_view ancestor, std::string_view descendant,
                 const worktree::GitTimeLimits& limits) {
  // Git answers through its exit code, zero meaning yes, so "no" and a failed call both come back
  // as false. --end-of-options keeps a commit text that starts with a dash from being read as an
  // option.
  auto answer = worktree::run_git_call(
      {.folder = worktree,
       .args = {"merge-base", "--is-ancestor", "--end-of-options", std::string(ancestor), std::string(descendant)},
       .limits = limits});
  return answer && answer->ok();
}

void attach_worktree_snapshot(nlohmann::json& payload, const std::optional<std::filesystem::path>& worktree,
                              const worktree::GitTimeLimits& limits) {
  if (!worktree || !payload.is_object()) return;
  auto snapshot = worktree_head_and_status_digest(*worktree, limits);
  // Either both keys are set or neither. check_worktree_drift answers unchanged when one is
  // missing, so an event stamped without a snapshot never leads to a drift.
  if (!snapshot) return;
  payload["worktree_head"] = snapshot->head;
  payload["worktree_status_digest"] = snapshot->status_digest;
}

DriftCheckOutcome check_worktree_drift(records::StateJson& state, const nlohmann::json& armed,
                                       const std::optional<std::filesystem::path>& worktree, std::string_view stage,
                                       std::optional<std::uint32_t> phase, std::string_view timestamp,
                                       const worktree::GitTimeLimits& limits) {
  auto stale_head = task_store::text_member(armed, "worktree_head");
  auto stale_digest = task_store::text_member(armed, "worktree_status_digest");
  // With no complete snapshot to compare against, nothing is recorded, even if the worktree is
  // gone by now.
  if (!stale_head || !stale_digest) return DriftCheckOutcome::unchanged;

  std::string current_head;
  std::string current_digest;
  std::string what_changed;
  bool fast_forward = false;
  // A worktree that is missing or cannot be examined counts as drift, not as unchanged. The
  // current head and digest stay empty in the event, and fast_forward stays false, so work
  // resumes.
  if (!worktree) {
    what_changed = "worktree path missing";
  } else if (auto now = worktree_head_and_status_digest(*worktree, limits); !now) {
    what_changed = "git status check failed";
  } else {
    current_head = now->head;
    current_digest = now->status_digest;
    bool head_same = current_head == *stale_head;
    bool digest_same = current_digest == *stale_digest;
    if (head_same && digest_same) return DriftCheckOutcome::unchanged;
    if (head_same) {
      what_changed = "dirty status";
    } else if (!digest_same) {
      what_changed = "HEAD and dirty status";
    } else {
      what_changed = "HEAD";
      // Ancestry is asked only when HEAD moved and the dirty status did not. If HEAD went from
      // a1b2c3d to e4f5a6b with equal digests, a pull that added commits on top gives true and is
      // swept; a reset or rebase that dropped a1b2c3d from the history gives false and resumes
      // work.
      fast_forward = is_ancestor(*worktree, *stale_head, current_head, limits);
    }
  }

  auto detected = drift_event("worktree_drift_detected", stage, phase, timestamp);
  detected["stale_worktree_head"] = *stale_head;
  detected["stale_worktree_status_digest"] = *stale_digest;
  detected["current_worktree_head"] = current_head;
  detected["current_worktree_status_digest"] = current_digest;
  detected["what_changed"] = what_changed;
  // `armed` may be an element of state.events, as newest_stage_event returns one, and this append
  // can move the elements. Its texts are therefore used only above this line; keep it so. The
  // detection also goes in first because the event that follows shares its timestamp, leaving the
  // order in the list to tell them apart.
  state.events.push_back(std::move(detected));

  if (fast_forward) {
    auto resolved = drift_event("worktree_drift_resolved", stage, phase, timestamp);
    resolved["action"] = "sweep";
    resolved["resolved_by"] = "auto";
    resolved["rationale"] = kSweepRationale;
    state.events.push_back(std::move(resolved));
    return DriftCheckOutcome::swept;
  }
  auto resumed = drift_event("work_resumed", stage, phase, timestamp);
  resumed["note"] = "automatic — worktree drift recovery";
  state.events.push_back(std::move(resumed));
  return DriftCheckOutcome::resumed;
}

// Walks from the end, so the last appended match wins whatever the timestamps say. The pointer
// refers into state.events and is good only until that list is changed.
const nlohmann::json* newest_stage_event(const records::StateJson& state, std::string_view type,
                                         std::string_view stage) {
  for (auto event = state.events.rbegin(); event != state.events.rend(); ++event) {
    if (task_store::text_member(*event, "type") == type && task_store::text_member(*event, "stage") == stage)
      return &*event;
  }
  return nullptr;
}

}  // namespace korvane::stages
