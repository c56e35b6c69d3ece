// Phase approval: one commit per approved phase in the task worktree, the
// approval recorded in state.json, then the next phase's implementer or, after
// the last phase, the stage handed to the builder.
#include "pipeline/stage_pipeline/handoff/phase_approval.h"

#include <nlohmann/json.hpp>

#include "base/read_text_file.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "pipeline/stage_pipeline/stages/worktree_drift.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "git/identity/builder_git_config.h"
#include "git/identity/identity_file.h"
#include "base/logging/log.h"
#include "store/task_store/command_helpers.h"
#include "store/app_services/services.h"
#include "store/state/state.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_events.h"
#include "store/task_store/task_folder.h"
#include "pipeline/validators/phase_heading.h"
#include "git/worktree/git_runner.h"
#include "git/worktree/skip_worktree.h"
#include "git/worktree/task_worktree.h"

namespace korvane::stage_pipeline {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPhaseApprovalLogTarget = "korvane_lib::commands::tasks";
constexpr std::string_view kImplementation = "implementation";

// A non-object event, a missing key and a value of another type all give no text. Without these
// checks, get<std::string>() would throw on a malformed event.
std::optional<std::string> text_member(const nlohmann::json& event, const char* key) {
  if (!event.is_object()) return std::nullopt;
  auto found = event.find(key);
  if (found == event.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Asked twice per approval: by approve_phase before git runs, and again inside the state update,
// where it settles a race between two calls.
bool phase_already_approved(const std::vector<nlohmann::json>& events, std::uint32_t phase) {
  for (const auto& event : events) {
    if (is_phase_event(event, "phase_approved", phase)) return true;
  }
  return false;
}

// Searches from the newest event, so when a phase asked for approval more than once the latest
// request counts. The pointer refers into `events`, which must stay alive and unchanged while it
// is used.
const nlohmann::json* pending_request(const std::vector<nlohmann::json>& events, std::uint32_t phase) {
  for (auto it = events.rbegin(); it != events.rend(); ++it) {
    if (is_phase_event(*it, "phase_awaiting_approval", phase)) return &*it;
  }
  return nullptr;
}

// Who the commit is by when the repository has no identity of its own.
std::pair<std::string, std::string> builder_commit_identity() {
  // This default stands only when there is no cached identity. A cached name that is blank after
  // trimming becomes "korvane", and a missing or blank email becomes kNoReplyCommitterEmail.
  std::string name = "Local builder";
  std::optional<std::string> email;
  if (auto cached = identity::read_cached_identity()) {
    name = cached->display_name;
    email = cached->email;
  }
  std::string trimmed_name(trim_white_space(name));
  if (trimmed_name.empty()) trimmed_name = "korvane";
  std::string trimmed_email(email ? trim_white_space(*email) : std::string_view());
  if (trimmed_email.empty()) trimmed_email = kNoReplyCommitterEmail;
  return {trimmed_name, trimmed_email};
}

// An error here means that git could not be run. A git that ran and failed comes back as an output
// with a non-zero code, so callers check both.
Result<worktree::GitOutput> git_in(const fs::path& worktree, std::vector<std::string> args,
                                   const worktree::GitTimeLimits& limits) {
  return worktree::run_git_call({.folder = worktree, .args = std::move(args), .limits = limits});
}

// Stages and commits the phase's work; nothing staged makes no commit.
Result<void> commit_phase_work(const fs::path& worktree, std::string_view task_id, std::uint32_t phase,
                               const std::string& title, const worktree::GitTimeLimits& limits) {
  const std::string where = worktree.string();
  std::vector<std::string> add = {"add", "-A"};
  // Without excludes in the worktree, the pathspec itself has to keep .korvane out of the commit:
  // everything under "." is staged except that folder.
  if (!worktree::worktree_has_excludes(worktree, limits)) {
    add.insert(add.end(), {"--", ".", ":!.korvane"});
  }
  auto added = git_in(worktree, add, limits);
  if (!added) return fail("Failed to invoke git add -A: " + added.error());
  if (!added->ok()) return fail("git add -A failed in worktree " + where + ": " + added->err());

  auto staged = git_in(worktree, {"diff", "--cached", "--quiet"}, limits);
  if (!staged) return fail("Failed to invoke git diff --cached: " + staged.error());
  // With --quiet, git diff exits with 0 when the index equals HEAD. Going on would make git commit
  // fail for want of changes, so a phase that changed nothing succeeds here.
  if (staged->code() == 0) return {};

  // Phases are stored from 0 and shown from 1, so phase 0 of task T1 titled "Parser" gives
  // "feat(T1): phase 1 — Parser". Widening to 64 bits keeps the largest 32-bit phase from wrapping
  // to 0.
  std::string message = "feat(" + std::string(task_id) + "): phase " + std::to_string(std::uint64_t{phase} + 1);
  if (!title.empty()) message += " — " + title;

  std::vector<std::string> commit;
  // Both values must be configured; if either is missing, both are supplied. The -c options must
  // stand before the subcommand, and they hold for this one call, leaving the git configuration as
  // it is.
  const bool has_author = identity::git_config_command(worktree, "user.name", limits) &&
                          identity::git_config_command(worktree, "user.email", limits);
  if (!has_author) {
    auto [name, email] = builder_commit_identity();
    commit = {"-c", "user.name=" + name, "-c", "user.email=" + email};
  }
  commit.insert(commit.end(), {"commit", "-m", message});
  auto committed = git_in(worktree, commit, limits);
  if (!committed) return fail(task_store::git_commit_invoke_error(committed.error()));
  if (!committed->ok()) return fail("git commit failed in worktree " + where + ": " + committed->err());

  auto head = git_in(worktree, {"rev-parse", "--short", "HEAD"}, limits);
  if (!head) return fail(task_store::git_rev_parse_invoke_error(head.error()));
  if (!head->ok()) return fail("git rev-parse --short HEAD failed: " + head->err());
  return {};
}

// The changed paths `git status --porcelain` lists; empty when it cannot say.
// Read with -z: the line form quotes names with blanks or special characters,
// which would record a name that is not the file's.
nlohmann::json changed_paths(const fs::path& worktree, const worktree::GitTimeLimits& limits) {
  nlohmann::json paths = nlohmann::json::array();
  auto status = git_in(worktree, {"status", "--porcelain", "-z"}, limits);
  if (!status || !status->ok()) return paths;
  const auto entries = worktree::split_nul(status->out_bytes());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    // Two status letters and a blank precede the path, so it starts at offset 3: " M src/a.cpp"
    // gives "src/a.cpp".
    if (entry.size() > 3) {
      std::string_view path = trim_white_space(std::string_view(entry).substr(3));
      // Git paths are raw bytes, and nlohmann::json by default throws when dumping text that is
      // not valid UTF-8, so the path is sanitized before it enters the event.
      if (!path.empty()) paths.push_back(sanitize_utf8(path));
    }
    // A rename or copy is followed by the name it came from.
    if (!entry.empty() && (entry[0] == 'R' || entry[0] == 'C')) ++i;
  }
  return paths;
}

// Holds no worktree snapshot. approve_phase attaches one to the event it prepares, while
// write_phase_approval stores this plain form when nothing was prepared.
nlohmann::json work_complete_event(const std::string& now) {
  return {{"type", "stage_work_complete"},
          {"stage", kImplementation},
          {"summary", kAllPhasesApprovedSummary},
          {"timestamp", now}};
}

void append_all(records::StateJson& state, const std::vector<nlohmann::json>& events) {
  state.events.insert(state.events.end(), events.begin(), events.end());
}

// These events exist only in memory at first. The recovery, the commit failure and the approval
// each append them to state.json in their own update.
struct PhaseDrift {
  std::vector<nlohmann::json> events;  // what the check recorded, to append with the approval
  bool resumed = false;                // the agent is reconciling: no approval now
};

PhaseDrift check_phase_drift(const records::StateJson& task, const nlohmann::json* pending,
                             const std::optional<fs::path>& worktree, std::uint32_t phase, const std::string& now,
                             const worktree::GitTimeLimits& limits) {
  PhaseDrift drift;
  // Without a pending request there is nothing to compare the worktree with: no events, and the
  // approval goes on.
  if (!pending) return drift;
  // The check works on a copy, and only what it added past the old length is kept: with 12 events
  // before and 14 after, the last two are taken. This relies on the check appending, not removing
  // or reordering events.
  records::StateJson scratch = task;
  const auto outcome = stages::check_worktree_drift(scratch, *pending, worktree, kImplementation, phase, now, limits);
  drift.events.assign(scratch.events.begin() + static_cast<std::ptrdiff_t>(task.events.size()), scratch.events.end());
  drift.resumed = outcome == stages::DriftCheckOutcome::resumed;
  return drift;
}

// Ends the call with success although the phase is not approved: the drift events are stored, but
// no phase_approved event is written and the phase number stays.
Result<void> record_drift_recovered(const fs::path& task_folder, std::string_view task_id, std::uint32_t phase,
                                    const std::vector<nlohmann::json>& drift_events, const std::string& now,
                                    const platform::AppHandlePtr& app) {
  KORVANE_TRY(task_store::update_state_json(task_folder, [&](records::StateJson& latest) -> Result<void> {
    append_all(latest, drift_events);
    latest.updated_at = now;
    return {};
  }));
  if (app) {
    emit_to_frontend(app, "korvane:worktree-drift-recovered",
                     {{"taskId", task_id}, {"phase", phase}, {"stage", kImplementation}, {"occurredAt", now}});
  }
  return {};
}

// A commit that fails is recorded with the paths it left, and its error is the answer.
Result<void> commit_phase_or_record_failure(const fs::path& task_folder, const std::optional<fs::path>& worktree,
                                            std::string_view task_id, std::uint32_t phase, const std::string& title,
                                            const std::vector<nlohmann::json>& drift_events, const std::string& now,
                                            const worktree::GitTimeLimits& limits) {
  std::error_code ignored;
  // A task without a worktree, or whose folder is gone, has nothing to commit and its approval
  // continues. The error_code overload keeps a file system error from throwing.
  if (!worktree || !fs::is_directory(*worktree, ignored)) return {};
  auto committed = commit_phase_work(*worktree, task_id, phase, title, limits);
  if (committed) return {};
  // Built before the update, because changed_paths runs git and git should not run inside the
  // state callback.
  nlohmann::json failure = {{"type", "phase_commit_failed"},
                            {"phase", phase},
                            {"phase_title", title},
                            {"error", committed.error()},
                            {"paths", changed_paths(*worktree, limits)},
                            {"timestamp", now}};
  // Drift events go in ahead of the failure, in the order things happened. If this update fails
  // itself, its error is answered in place of the commit's.
  KORVANE_TRY(task_store::update_state_json(task_folder, [&](records::StateJson& latest) -> Result<void> {
    append_all(latest, drift_events);
    latest.events.push_back(failure);
    latest.updated_at = now;
    return {};
  }));
  return fail(committed.error());
}

// A missing list and an empty one both become [], so the stored event has an array in either case.
nlohmann::json checked_list(const std::optional<std::vector<std::int64_t>>& checked_indices) {
  nlohmann::json checked = nlohmann::json::array();
  if (checked_indices) {
    for (std::int64_t index : *checked_indices) checked.push_back(index);
  }
  return checked;
}

// Apart from `phase` and `checked`, the members are references to locals of approve_phase, so a
// record must not outlive that call.
struct ApprovalRecord {
  std::uint32_t phase = 0;
  const std::string& title;
  nlohmann::json checked;
  const std::vector<nlohmann::json>& drift_events;
  const std::optional<nlohmann::json>& work_complete;
  const std::string& now;
};

// Taken from the state inside the update, after the phase was advanced, so the front end is told
// what was stored and not what was read before git ran.
struct ApprovalWritten {
  bool last = false;
  std::uint32_t new_phase = 0;
  std::uint32_t total_phases = 0;
};

// None when a concurrent approval of the same phase won.
Result<std::optional<ApprovalWritten>> write_phase_approval(const fs::path& task_folder, const ApprovalRecord& record) {
  ApprovalWritten after;
  const std::uint32_t phase = record.phase;
  const bool written =
      KORVANE_TRY(task_store::update_state_json_if(task_folder, [&](records::StateJson& latest) -> Result<bool> {
        // A concurrent approval of the same phase already won.
        if (phase_already_approved(latest.events, phase)) return false;
        // The plan may have been amended while git ran.
        KORVANE_TRY(check_phase_in_plan(phase, latest.total_phases));
        // Drift events come first, then the approval, the checked tests and, after the last phase,
        // the completion. Readers of the history see them in that order.
        append_all(latest, record.drift_events);
        task_store::append_task_event(
            latest, "phase_approved",
            {{"phase", phase}, {"phase_title", record.title}, {"approved_by", "user"}, {"timestamp", record.now}});
        task_store::append_task_event(
            latest, "manual_tests_checks_persisted",
            {{"phase", phase}, {"checked_indices", record.checked}, {"timestamp", record.now}});
        latest.phase += 1;
        after.new_phase = latest.phase;
        after.total_phases = latest.total_phases;
        // Compared after the increment: with 3 phases, approving phase 2 moves the stored phase to
        // 3, and 3 >= 3 makes it the last.
        after.last = latest.phase >= latest.total_phases;
        if (after.last) {
          // The plan can shrink while git runs, which makes this phase the last although no event
          // was prepared; the plain one is stored then. If the plan grew instead, `last` is false
          // and a prepared event goes unused.
          latest.events.push_back(record.work_complete ? *record.work_complete : work_complete_event(record.now));
          // Finishing the phases does not approve the stage; it now waits for the builder's own
          // approval.
          task_store::stage_state_mut(latest, kImplementation).status = records::StageStatus::awaiting_approval;
        }
        latest.updated_at = record.now;
        return true;
      }));
  // False means the other approval has already been stored, which is reported as an empty result
  // and not as an error.
  if (!written) return std::optional<ApprovalWritten>();
  return std::optional<ApprovalWritten>(after);
}

// The next phase's implementer (a failed start is only logged), then the front end.
void announce_phase_approved(const platform::AppHandlePtr& app, std::string_view task_id, std::uint32_t phase,
                             const ApprovalWritten& written, const NextPhaseStarter& start_next_phase,
                             const std::string& now) {
  // Stays null in the event after the last phase, without a starter, or when the start failed.
  nlohmann::json session_id = nullptr;
  // The approval is already in state.json here, so a failed start cannot undo it.
  if (!written.last && start_next_phase) {
    if (auto started = start_next_phase()) {
      session_id = *started;
    } else {
      logging::log_warn(kPhaseApprovalLogTarget, "[approve_phase] failed to start the implementer for the next phase",
                        {{"task_id", task_id}, {"error", started.error()}});
    }
  }
  // Tested only after the start, so the next phase's agent does not depend on there being a front
  // end.
  if (!app) return;
  emit_to_frontend(app, "korvane:phase-approved",
                   {{"taskId", task_id},
                    {"phase", phase},
                    {"newPhase", written.new_phase},
                    {"totalPhases", written.total_phases},
                    {"isFinalPhase", written.last},
                    {"sessionId", session_id},
                    {"occurredAt", now}});
  if (written.last) {
    emit_to_frontend(app, "korvane:stage-work-complete",
                     {{"taskId", task_id}, {"stage", kImplementation}, {"summary", kAllPhasesApprovedSummary}});
  }
}

}  // namespace

bool is_phase_event(const nlohmann::json& event, std::string_view type, std::uint32_t phase) {
  // An event without a text type compares unequal and ends here, so the find below runs only on an
  // object.
  if (text_member(event, "type") != type) return false;
  auto found = event.find("phase");
  // True for signed and unsigned integers but not for floating-point numbers, so a phase stored as
  // 2.0 does not match.
  if (found == event.end() || !found->is_number_integer()) return false;
  // Events built in memory hold signed numbers, events read back unsigned ones.
  return found->is_number_unsigned() ? found->get<std::uint64_t>() == phase
                                     : found->get<std::int64_t>() == std::int64_t{phase};
}

// `phase` counts from 0, so a plan of 3 accepts 0 to 2. Phase 3 is refused with "Cannot approve
// phase 4: the task's plan has 3 phase(s)", and a plan of 0 refuses every phase.
Result<void> check_phase_in_plan(std::uint32_t phase, std::uint32_t total_phases) {
  if (phase < total_phases) return {};
  const std::string plan = total_phases == 0 ? std::string("no phases") : std::to_string(total_phases) + " phase(s)";
  return fail("Cannot approve phase " + std::to_string(std::uint64_t{phase} + 1) + ": the task's plan has " + plan);
}

// The order matters: drift check, commit, state update, announcement. A phase whose commit fails
// is not recorded as approved. If the state update fails after the commit, a repeated call with an
// unchanged worktree finds nothing staged and goes on to record the approval.
Result<void> approve_phase(const fs::path& root, const fs::path& task_folder, std::string_view task_id,
                           std::uint32_t phase, const std::optional<std::vector<std::int64_t>>& checked_indices,
                           const platform::AppHandlePtr& app, const NextPhaseStarter& start_next_phase) {
  const auto task = KORVANE_TRY(task_store::read_state_json(task_folder));
  if (phase_already_approved(task.events, phase)) return {};
  KORVANE_TRY(check_phase_in_plan(phase, task.total_phases));

  // One time for the whole approval, so its events, updated_at and the front-end messages agree
  // even when git takes long.
  const std::string now = now_iso8601();
  const nlohmann::json* pending = pending_request(task.events, phase);
  std::string title;
  // The title given with the request wins over the heading in task.md, which is looked up by the
  // number counted from 1. If neither gives one the title stays empty, and the commit message
  // leaves it out.
  if (auto named = pending ? text_member(*pending, "phase_title") : std::nullopt) {
    title = *named;
  } else if (auto document = read_text_file(task_folder / "task.md")) {
    title = validators::phase_title(*document, std::uint64_t{phase} + 1);
  }
  // The stored path only says the task has a worktree; the check decides
  // which folder that is and whether git may commit there.
  std::optional<fs::path> worktree;
  const worktree::GitTimeLimits limits = state::services_of(app)->git_time_limits;
  // A failed check ends the approval before anything is staged or written. A task without a stored
  // path keeps `worktree` empty and is approved without a commit.
  if (task.worktree_path) worktree = KORVANE_TRY(worktree::checked_task_worktree(root, task_id, limits));

  // Git runs on a copy without the state lock; what it recorded is appended to
  // state.json as it is when the approval is written.
  const PhaseDrift drift = check_phase_drift(task, pending, worktree, phase, now, limits);
  // Must come before the commit: the agent is still changing the worktree, and its half-done work
  // would be committed as the phase.
  if (drift.resumed) return record_drift_recovered(task_folder, task_id, phase, drift.events, now, app);
  KORVANE_TRY(commit_phase_or_record_failure(task_folder, worktree, task_id, phase, title, drift.events, now, limits));

  // The snapshot for the stage's completion is taken before the lock, for the
  // approval that the state read above says is the last.
  std::optional<nlohmann::json> work_complete;
  // Only a forecast from the earlier read: stored phase 2 of 3 gives 3 >= 3 and prepares the
  // event. write_phase_approval decides again on the latest state.
  if (std::uint64_t{task.phase} + 1 >= task.total_phases) {
    work_complete = work_complete_event(now);
    stages::attach_worktree_snapshot(*work_complete, worktree, limits);
  }
  const ApprovalRecord record{.phase = phase,
                              .title = title,
                              .checked = checked_list(checked_indices),
                              .drift_events = drift.events,
                              .work_complete = work_complete,
                              .now = now};
  const auto written = KORVANE_TRY(write_phase_approval(task_folder, record));
  // The call that won makes the announcement; going on here would start a second implementer for
  // the same phase.
  if (!written) return {};
  announce_phase_approved(app, task_id, phase, *written, start_next_phase, now);
  return {};
}

}  // namespace korvane::stage_pipeline
