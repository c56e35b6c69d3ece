// The worktree texts: the sync status, the Step 0 notes and the drift recovery passes.
#include "pipeline/stage_prompt/prompt_texts.h"

namespace korvane::stage_prompt::texts {
namespace {

// Builds the texts about keeping a task's worktree in step with its base branch and about
// recovering when it changed behind an approval gate. Each sync outcome has its own function that
// opens with the shared heading, while the Step 0 and drift texts carry headings of their own.
// Conflict and failure details are wrapped by one fencing helper, and the two drift passes share
// their snapshot listing and first three steps before adding a fourth. The functions run no git
// command themselves and hold no state, so the caller decides which text applies.
constexpr std::string_view kSyncHeading = "## Worktree Sync Status\n\n";

// Puts the fences on lines of their own, so the detail is shown literally and markdown characters
// in it are not rendered. An empty detail still produces a block, with one blank line inside.
std::string fenced(std::string_view detail) { return "```\n" + std::string(detail) + "\n```"; }

// Ends without a newline, so both callers add the blank line that separates it from the steps.
// Listing HEAD and digest separately lets the reader tell a moved HEAD from a change in the status
// alone.
std::string drift_snapshot_lines(const DriftSnapshot& drift) {
  return "Stale snapshot (when the gate was armed):\n- HEAD: " + drift.stale_head +
         "\n- Status digest: " + drift.stale_digest + "\n\nCurrent worktree:\n- HEAD: " + drift.current_head +
         "\n- Status digest: " + drift.current_digest;
}

// Ends with a newline after step 3, because both callers append their own text starting with "4.
// ". Adding a step here means renumbering in both of them.
std::string drift_steps(const DriftSnapshot& drift) {
  // The range lists commits reachable from HEAD but not from the stale one, so it is empty when
  // HEAD has not moved; `git status` then covers the uncommitted part.
  return "1. Inspect the change with `git status` and `git log " + drift.stale_head +
         "..HEAD`.\n"
         "2. Choose `sweep` (fold the changes into a fresh commit) or `revert` (roll the worktree back to the stale "
         "HEAD).\n"
         "3. Call `korvane_resolve_worktree_drift` with that `action` and a one-line `rationale`.\n";
}

}  // namespace

std::string synced_text(std::string_view base, std::string_view time, std::int64_t merged_commits) {
  // The heading is a string_view and has to become a std::string before + can join it with the
  // rest. A count of 3 reads "3 commit(s)", which avoids a separate singular form.
  return std::string(kSyncHeading) + "The worktree was synced with `" + std::string(base) + "` at " +
         std::string(time) + " — " + std::to_string(merged_commits) +
         " commit(s) from the base branch were merged in. You can proceed with the current phase as normal.";
}

// Carries no commit count, as nothing was merged; otherwise it gives the same go-ahead as
// synced_text.
std::string up_to_date_text(std::string_view base, std::string_view time) {
  return std::string(kSyncHeading) + "The worktree was checked against `" + std::string(base) + "` at " +
         std::string(time) + " and is already up to date. You can proceed with the current phase as normal.";
}

// Meant for the agent that owns the resolution, as it orders edits, a commit and a push.
// other_stage_conflict_text describes the same conflict but forbids those git commands, so giving
// the wrong one of the pair either blocks the fix or lets the wrong agent commit.
std::string resolving_stage_conflict_text(std::string_view base, std::string_view time, std::string_view detail) {
  // One named copy serves both the opening sentence and the commit message; with base "main" the
  // latter reads "merge: resolve conflict with main".
  const std::string b(base);
  return std::string(kSyncHeading) + "STOP. The worktree could not be auto-merged with `" + b + "` at " +
         std::string(time) +
         ". You own the resolution: before doing any new phase work, resolve the merge conflict yourself and commit "
         "the resolution on the feature branch, then resume the current phase.\n\nConflict detail:\n" +
         fenced(detail) +
         "\n\nSteps:\n"
         "1. Inspect the unmerged paths with `git status`.\n"
         "2. Edit each file to its intended final state: feature semantics where this branch's own work diverged, "
         "base semantics for unrelated files.\n"
         "3. `git add <files>`.\n"
         "4. `git commit -m \"merge: resolve conflict with " +
         b +
         "\"` — do not bypass hooks (no `--no-verify`, no `--no-gpg-sign`).\n"
         "5. `git push`. This is mandatory — without it, release's retry fetches a stale tip and loops back on the "
         "same conflict.\n"
         "6. Continue with the current phase without waiting for a re-sync. Escalate to the builder only for product "
         "decisions.";
}

// The detail is labelled as context because this reader is told to carry on, not to act on it.
std::string other_stage_conflict_text(std::string_view base, std::string_view time, std::string_view detail) {
  return std::string(kSyncHeading) + "The worktree could not be auto-merged with `" + std::string(base) + "` at " +
         std::string(time) +
         ". An unresolved merge state remains on the feature branch — the implementer will resolve it before the "
         "next implementation phase.\n\nConflict detail (for context):\n" +
         fenced(detail) +
         "\n\nThis stage's agent does not run `git add` / `git commit` / `git push` — proceed with your own work as "
         "normal.";
}

// Covers a sync that broke before any merge, so there are no unmerged paths to edit and the steps
// only report and wait. The event names at the end tell the reader what lifts the stop.
std::string sync_failure_text(std::string_view base, std::string_view time, std::string_view detail) {
  return std::string(kSyncHeading) +
         "STOP. The worktree sync helper itself failed before any merge could be attempted against `" +
         std::string(base) + "` at " + std::string(time) +
         ". This is a plumbing-level failure: the feature branch is unchanged but unverified.\n\nFailure detail:\n" +
         fenced(detail) +
         "\n\nSteps:\n"
         "1. Surface this failure to the builder.\n"
         "2. Make no new code changes until the builder confirms a known-good state and triggers a fresh sync.\n\n"
         "Once a successful `worktree_synced` or `worktree_sync_skipped` event lands, this STOP. block clears "
         "automatically on the next launch.";
}

// Takes no base or time, since without a recorded attempt there is neither to report.
std::string not_yet_synced_text() {
  return std::string(kSyncHeading) +
         "No sync attempt has been recorded yet for this worktree — the next stage launch will run sync. You can "
         "proceed with the current stage as normal.";
}

// Tells the agent to drop its own fetch; the base appears only to make the skipped command
// recognisable, such as `git fetch origin main`.
std::string orchestrator_note(std::string_view base) {
  return "## Step 0: Sync Orchestrator Active\n\nThe sync orchestrator handles `git fetch origin " + std::string(base) +
         "` automatically. Skip the explicit fetch step in your phase work — routine pulls land in the background "
         "and the gate clears on the next stage-agent launch.";
}

// The sorting into cases A, B and C is left to the agent, which reads the paths in the detail. The
// function does not inspect them, so a detail without paths gives the agent nothing to route by.
std::string merge_conflict_gate(std::string_view base, std::string_view time, std::string_view detail) {
  // The base is spliced into many commands below. With "main", step 2 of Case B compares
  // `HEAD:<path>` with `origin/main:<path>`, where `<path>` stays literal for the agent to fill
  // in.
  const std::string b(base);
  // The cases refer to one another by letter and step: A can lead to B, C reuses B, and the check
  // in step 7 of B returns to step 2. Renaming or renumbering one part means updating those
  // references.
  return "## Step 0: Pre-Phase Merge-Conflict Gate\n\n"
         "STOP. Before starting ANY phase work for this implementation pass, korvane recorded an unresolved merge "
         "conflict against the base branch `" +
         b + "` at " + std::string(time) +
         ", OR a stray `MERGE_HEAD` is present on disk from a manual merge attempt.\n\nRecorded detail:\n" +
         fenced(detail) +
         "\n\n### Worktree layout primer (read once, then route)\n\n"
         "`.korvane/` in this worktree is a link to the main repository's `.korvane/`. "
         "**CRITICAL: `git merge` from this worktree CANNOT SUCCEED for any case.** git refuses to write merge "
         "results through the link and no flag helps, so never run `git merge origin/" +
         b +
         "` here. The only path that succeeds is korvane's plumbing sync, exposed as the tool "
         "`korvane_sync_worktree` (merge-tree, commit-tree, update-ref, read-tree, keeping `.korvane/*` out of "
         "feature branches). A clean `git status` does not mean the gate is satisfied.\n\n"
         "### Route to one of three cases\n\n"
         "CASE A — the detail names only `.korvane/` paths: this is a stale event or a stray MERGE_HEAD. Run `git "
         "merge --abort` when MERGE_HEAD exists, then call `korvane_sync_worktree`. A `Synced` or `AlreadyUpToDate` "
         "result confirms it; a `Conflict` outside `.korvane/` routes you to Case B.\n\n"
         "CASE B — paths outside `.korvane/`: **Base is authoritative by definition.** Write each file's intended "
         "post-merge state in one pass and make a regular commit:\n"
         "1. `git fetch origin " +
         b +
         "`.\n"
         "2. For each path compare `git show HEAD:<path>` with `git show origin/" +
         b +
         ":<path>`.\n"
         "3. Decide per file: feature semantics where this task changed it, base semantics otherwise. Ask the "
         "builder only for a single product decision you cannot ground.\n"
         "4. Leave no merge markers; `git add` the files.\n"
         "5. `git commit -m \"resolve: <one-line description of what you decided>\"` (one parent; not \"merge: "
         "...\").\n"
         "6. `git push`.\n"
         "7. Verify with `git merge-tree --write-tree HEAD origin/" +
         b +
         "`: exit 0 means the next sync succeeds; exit 1 means iterate from step 2.\n\n"
         "CASE C — both kinds: ignore the `.korvane/*` half, resolve the rest as in Case B, then one push and one "
         "`korvane_sync_worktree` call.\n\n"
         "### What NOT to do\n\n"
         "- No `git merge origin/" +
         b +
         "`.\n"
         "- No fabricated merge commit through `git commit-tree` + `git update-ref` without the builder's sign-off.\n"
         "- Never remove or move the `.korvane` link.\n"
         "- Never bypass hooks.\n"
         "- Do NOT spend more than 2 turns trying merge flag combinations.\n\n"
         "The gate clears on the next stage-agent launch once the worktree syncs cleanly with `" +
         b + "` and no `MERGE_HEAD` remains.";
}

// Used when a later stage starts with drift from an earlier one still open. Step 4 therefore sends
// the agent on to phase 1, whereas drift_gate_pass has it call a tool again to re-arm the gate.
std::string drift_carry_forward_pass(std::string_view event_stage, std::string_view launched_stage,
                                     const DriftSnapshot& drift) {
  // The what_changed value sits between "the worktree" and "changed", so it must be a noun phrase:
  // "HEAD" gives "the worktree HEAD changed after the gate was armed".
  return "## Worktree Drift Recovery Pass\n\nSTOP. Drift was detected on the " + std::string(event_stage) +
         " stage and carried forward into " + std::string(launched_stage) + ": the worktree " + drift.what_changed +
         " changed after the gate was armed.\n\n" + drift_snapshot_lines(drift) + "\n\n" + drift_steps(drift) +
         "4. Proceed with phase 1 immediately — do not call `korvane_request_review` or "
         "`korvane_request_phase_approval` for the drift.";
}

// The one flag selects four fragments that must agree with each other: the button's label, the
// tool, the instruction to call it again and the calls to avoid.
std::string drift_gate_pass(bool phase_gate, const DriftSnapshot& drift) {
  const std::string_view label = phase_gate ? "phase approval" : "stage advance";
  // Must be the same tool that the recall text below asks for, because the closing sentence ties
  // the banner's disappearance to that tool returning.
  const std::string_view tool = phase_gate ? "korvane_request_phase_approval" : "korvane_request_review";
  const std::string_view recall =
      phase_gate ? "Re-call `korvane_request_phase_approval` so the builder is offered a fresh per-phase approval "
                   "against the clean snapshot. The Approve / Request changes buttons will arm again automatically."
                 : "Re-call `korvane_request_review` so a fresh `stage_work_complete` event arms the stage-advance "
                   "gate against the clean snapshot. The Advance to next stage button will arm again automatically.";
  // Both variants forbid `korvane_phase_complete`, since the work is finished and only the gate is
  // open. They differ on phase approval, which is the needed call in one case and a wrong one in
  // the other.
  const std::string_view do_not =
      phase_gate ? "Do NOT call `korvane_phase_complete` — the phase is already complete; only the approval gate "
                   "needs to re-arm. Do NOT advance to the next phase."
                 : "Do NOT call `korvane_phase_complete` and do NOT call `korvane_request_phase_approval` — all "
                   "phases are already complete; only the stage-advance gate needs to re-arm.";
  return "## Worktree Drift Recovery Pass\n\nSTOP. The builder clicked the " + std::string(label) +
         " button, but korvane detected that the worktree " + drift.what_changed +
         " changed between when the gate was armed and when the builder clicked. The action was NOT recorded.\n\n" +
         drift_snapshot_lines(drift) + "\n\n" + drift_steps(drift) + "4. " + std::string(recall) + "\n\n" +
         std::string(do_not) + " The builder sees an informational banner explaining the loop-back; the moment `" +
         std::string(tool) + "` returns, the banner clears.";
}

}  // namespace korvane::stage_prompt::texts
