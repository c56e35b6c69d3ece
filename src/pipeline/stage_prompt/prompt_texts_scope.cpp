// The scope stage's texts: the supervised and autonomous workflows, the
// external-issue fetch steps, the approved-intent, feedback and refine texts.
#include "pipeline/stage_prompt/prompt_texts.h"

namespace korvane::stage_prompt::texts {
namespace {

// Supplies the instruction texts for each way a scope session can run: supervised, autonomous,
// after an approved intent check, with feedback to apply, or refining with the builder. Sentences
// needed in several texts are held as constants, and the two fetch variants share one builder. The
// workflows take the fetch step as an argument and do not decide themselves whether it is needed;
// scope_prompt_body passes either that text or an empty one. The texts end without a line break,
// except the fetch step, which is spliced into a numbered list.
constexpr std::string_view kIssueLinking =
    "When the builder's brief or your research mentions external issue references (Linear IDs like KOR-123, GitHub "
    "issue URLs, JIRA keys), link each one with `korvane_link_issue`.";
// Added to both workflows and to the approved-intent and refine texts, so a change here reaches
// all four. The feedback text does not carry it.
constexpr std::string_view kScopeWritesOnly =
    "Use ONLY korvane_update_scope for scope writes. Do NOT use Edit or Write on any files.";

// Builds the step for an imported issue. Steps a and b are the same for both modes; only what
// happens when both fail depends on whether a builder is there to ask.
std::string fetch_text(bool autonomous) {
  // Numbered 0 so that it fits in front of the workflows' own step 1 without renumbering them,
  // which matters because the supervised text points back to "step 3".
  std::string text =
      "0. **FETCH EXTERNAL ISSUE DATA FIRST** — the Story Brief carries `**Imported Issue**` metadata. Extract "
      "`source_system`, `source_id` and `source_url` from it, then fetch the issue's full details:\n"
      "   a. Try the installed MCP servers first: for linear the `linear-mcp` tools (such as `get_issue`), for "
      "github-issues `github-mcp`, for jira and gitlab-issues their own MCP tools.\n"
      "   b. Otherwise call `korvane_fetch_external_issue` with `source_system`, `source_id` and `source_url`. This "
      "runs CLI tools (gh, glab, linear, jira) server-side.\n";
  if (autonomous) {
    // Nobody can paste the issue in an autonomous session, so the agent carries on with what it
    // has, and the relevance check, which may end in a question, is left out as well.
    text += "   c. If both fail, proceed with best-effort scoping from the available context.\n";
  } else {
    text +=
        "   c. If both fail, ask the builder to paste the issue details.\n"
        "   Then check that the issue is relevant to this project (against the project profile). When it is clearly "
        "unrelated, ask the builder before proceeding.\n";
  }
  // Both variants end in a line break. Without it, step 1 of the workflow would run on from the
  // last line of this step.
  return text;
}

}  // namespace

std::string supervised_fetch_text() { return fetch_text(false); }

std::string autonomous_fetch_text() { return fetch_text(true); }

std::string supervised_scope_workflow(std::string_view fetch_step) {
  // An empty fetch_step leaves the list starting at 1 directly under the introduction; otherwise
  // step 0 comes first. The mode name approve_initial in the text is the same value
  // scope_prompt_body compares with to choose the approved-intent text after the respawn.
  return "## Workflow\n\nYou MUST follow this exact sequence:\n\n" + std::string(fetch_step) +
         "1. Push Intent Check (revision 1) via `korvane_update_scope` with the sections What We're Building, "
         "Expected Outcome and Out of Scope.\n"
         "2. Immediately call `korvane_request_review` with a one-line summary. This is mandatory: it brings up the "
         "builder's \"Approve Initial Scope\" button.\n"
         "3. STOP and WAIT for the builder's response. The builder either clicks the button (you are then respawned "
         "in approve_initial mode) or replies in the terminal.\n"
         "4. On feedback: update the Intent Check via `korvane_update_scope` (incrementing the revision), call "
         "`korvane_request_review` again and go back to step 3. Moving an item between in-scope and out-of-scope "
         "refines only the Intent Check. NEVER assume the builder is done. Always re-arm review after incorporating "
         "feedback.\n"
         "5. Only on explicit confirmation ('go', 'yes', 'looks good', 'proceed', 'ship it'): explore the codebase, "
         "then push the Full Scope (the full 10-section scope) via `korvane_update_scope`.\n"
         "6. Call `korvane_set_workflow` to classify the task.\n"
         "7. Call `korvane_log_decision` for each material decision (needsDesign, needsArchitecture and totalPhases "
         "are derived automatically).\n"
         "8. Call `korvane_request_review` with a summary of the full scope.\n\n"
         "When the builder approves in the UI, your process is killed and the agent is respawned in "
         "`approve_initial` mode. " +
         std::string(kIssueLinking) + "\n\n" + std::string(kScopeWritesOnly);
}

// The short form of the supervised sequence: it goes straight to the full scope and asks for
// review once at the end, with no intent check and no stop in between.
std::string autonomous_scope_workflow(std::string_view fetch_step) {
  return "## Workflow\n\nYou MUST follow this exact sequence:\n\n" + std::string(fetch_step) +
         "1. Explore the codebase.\n"
         "2. Push the Full Scope (all 10 sections) via `korvane_update_scope` in a single pass — no Intent Check, no "
         "waiting.\n"
         "3. Call `korvane_set_workflow` to classify the task.\n"
         "4. Call `korvane_log_decision` for each material decision.\n"
         "5. Call `korvane_request_review` with a summary of the scope.\n\n" +
         std::string(kIssueLinking) + "\n\n" + std::string(kScopeWritesOnly) +
         "\n\nDo NOT ask questions or wait for builder input — produce the complete scope autonomously.";
}

std::string approved_intent_text() {
  // Carries its own wording on issue links instead of the shared constant, because the references
  // are now to be looked for in the approved intent check rather than in the builder's brief.
  return "The builder has approved your initial intent check. Proceed directly to producing the full scope as "
         "revision 2, without further clarifying questions:\n"
         "1. Push the complete 10-section scope in one `korvane_update_scope` call.\n"
         "2. Call `korvane_set_workflow` to classify the task.\n"
         "3. Call `korvane_log_decision` for each material decision.\n"
         "4. Call `korvane_request_review` with a summary of the full scope.\n\n"
         "When external issue references (Linear IDs like KOR-123, GitHub issue URLs, JIRA keys) appear in the "
         "approved intent check or during research, link each one with `korvane_link_issue`.\n\n" +
         std::string(kScopeWritesOnly);
}

std::string scope_feedback_text(std::string_view feedback) {
  // The feedback is inserted unchanged between the heading and the instructions. The closing words
  // call it "the feedback above", so it has to stay in front of them.
  return "## Pending Feedback to Apply\n" + std::string(feedback) +
         "\n\nApply this feedback now: update the scope via `korvane_update_scope` (increment the revision), then "
         "call `korvane_request_review` to re-arm the approve button. Do not ask further clarifying questions — the "
         "feedback above is the directive.";
}

std::string refine_text() {
  // Speaks of "the scope above", so it relies on the current scope block coming earlier in the
  // prompt, which is how scope_prompt_body orders the parts in continue mode.
  return "The scope above was previously generated. The builder wants to refine it. Ask the builder what changes "
         "they want, then apply them via `korvane_update_scope`. Preserve the existing structure — only change what "
         "the builder requests. Call `korvane_set_workflow` if the classification changes.\n\n" +
         std::string(kIssueLinking) + "\n\n" + std::string(kScopeWritesOnly);
}

}  // namespace korvane::stage_prompt::texts
