// Stage prompts per stage, pass, phase and launch mode, each built over its own
// small project and compared byte for byte with tests/pipeline/stage_prompt/golden/<case>.md.
// A mismatch leaves the prompt built under the test temporary folder for review.
#include <gtest/gtest.h>

#include <functional>

#include "agents/docs/builtin_agent_documents.h"
#include "store/config/config_file.h"
#include "pipeline/stage_prompt/prompt_project.h"
#include "pipeline/stage_prompt/stage_prompt.h"
#include "support/build_paths.h"
#include "git/sync_state/orchestrator_online.h"

namespace korvane::stage_prompt::testing {
namespace {

using json = nlohmann::json;

// The name serves three purposes: the golden file's name, the name of the file saved on a
// mismatch, and the test's suffix. It therefore has to be unique and limited to letters, digits
// and underscores, as GoogleTest requires of parameter names.
struct GoldenCase {
  std::string name;
  std::string stage;
  std::string mode;
  std::function<void(const PromptProject&)> setup;
};

// Type and timestamp are set last and would replace members of the same name in `fields`. The
// timestamp is fixed, so a prompt that quotes an event reads the same on every run.
json event(std::string type, json fields = json::object()) {
  fields["type"] = std::move(type);
  fields["timestamp"] = "2026-02-03T04:05:06Z";
  return fields;
}

// The level-two "Notes" heading ends the brief, so the brief is the single sentence about the
// magic link.
const std::string kBrief = "## Story Brief\nLet builders sign in with a magic link.\n\n## Notes\nNone.\n";
// The same heading, but its content is a marker and source fields instead of a description, so a
// scope prompt can be checked for both kinds of brief.
const std::string kImportedBrief =
    "## Story Brief\n**Imported Issue**\n- source_system: github-issues\n- source_id: 42\n";

// The three questions differ in what they offer: q1 has an answer next to a different suggestion,
// q2 a blank answer with a suggestion, and q3 null for both. The spaces around q1's question show
// whether the text is trimmed.
void scope_questions(const PromptProject& project) {
  json questions = json::array({
      {{"id", "q1"},
       {"taskId", kTaskId},
       {"question", " Which mail provider? "},
       {"answer", "Postmark"},
       {"suggestedAnswer", "SES"},
       {"status", "answered"},
       {"createdAt", "x"},
       {"updatedAt", "x"}},
      {{"id", "q2"},
       {"taskId", kTaskId},
       {"question", "Link lifetime?"},
       {"answer", "  "},
       {"suggestedAnswer", "15 minutes"},
       {"status", "open"},
       {"createdAt", "x"},
       {"updatedAt", "x"}},
      {{"id", "q3"},
       {"taskId", kTaskId},
       {"question", "Unanswered"},
       {"answer", nullptr},
       {"suggestedAnswer", nullptr},
       {"status", "open"},
       {"createdAt", "x"},
       {"updatedAt", "x"}},
  });
  // PromptProject::write puts the root in front again, so the root is first taken off the task
  // folder, which leaves `.korvane/tasks/<id>/actions.json`.
  project.write(project.task_folder().lexically_relative(project.root()) / "actions.json",
                json{{"version", 2},
                     {"improvements", json::array()},
                     {"discussions", json::array()},
                     {"scopeQuestions", questions}}
                    .dump(2));
}

// Each decision covers one way of being answered. d1 selects an option other than the recommended
// one, d2 has padded free text, d3 gives index 5 where a single option exists, and d4 has no
// answer but does have a recommended option.
const json kIntel{
    {"pass", "decisions"},
    {"decisions",
     json::array({
         {{"id", "d1"},
          {"what", " Where sessions live "},
          {"options", json::array({{{"label", "Cookies"}}, {{"label", "Tokens"}, {"recommended", true}}})}},
         {{"id", "d2"}, {"what", "Link signing"}, {"options", json::array({{{"label", "HMAC"}}})}},
         {{"id", "d3"}, {"what", "Rate limit"}, {"options", json::array({{{"label", "Per IP"}}})}},
         {{"id", "d4"},
          {"what", "Fallback"},
          {"options", json::array({{{"label", "Password"}}, {{"label", "None"}, {"recommended", true}}})}},
     })},
    {"answers",
     {{"d1", {{"kind", "option"}, {"optionIndex", 0}}},
      {"d2", {{"kind", "freeform"}, {"text", "  Ed25519 instead  "}}},
      {"d3", {{"kind", "option"}, {"optionIndex", 5}}}}},
};

// The drift details shared by two cases. They add the stage, and in one case the phase, through
// with().
const json kDrift{{"what_changed", "tracked files"},
                  {"stale_worktree_head", "abc123"},
                  {"current_worktree_head", "def456"},
                  {"stale_worktree_status_digest", "s1"},
                  {"current_worktree_status_digest", "s2"}};

// `base` is a copy, so the shared constant stays unchanged for the next case. Members of `more`
// win over those of the same name, and nested objects are replaced as a whole.
json with(json base, const json& more) {
  base.update(more);
  return base;
}

// The setups are only stored here and run later, inside the test, each on a fresh project. Files
// that a setup does not write are absent from that project, so a case without write_state has no
// state.json. A new case also needs a golden file with its name.
std::vector<GoldenCase> golden_cases() {
  return {
      {"scope_start_empty_body", "scope", "start", [](const PromptProject& p) { p.write_task(""); }},
      {"scope_start_story_brief", "scope", "start",
       [](const PromptProject& p) { p.write_task("# Magic link\n\n" + kBrief); }},
      {"scope_start_imported_issue", "scope", "start",
       [](const PromptProject& p) { p.write_task("# Imported\n\n" + kImportedBrief); }},
      {"scope_start_description", "scope", "start",
       [](const PromptProject& p) { p.write_task("# Magic link\r\n\r\nSend a sign-in link by mail.\r\n"); }},
      {"scope_autonomous_imported_issue", "scope", "autonomous",
       [](const PromptProject& p) { p.write_task("# Imported\n\n" + kImportedBrief); }},
      {"scope_approve_initial", "scope", "approve_initial",
       [](const PromptProject& p) {
         p.write_task("# Magic link\n\n## Intent Check\nWhat we're building.\n");
         scope_questions(p);
       }},
      {"scope_continue_feedback", "scope", "continue",
       [](const PromptProject& p) {
         p.write_task("# Magic link\n\n## Full Scope\nTen sections.\n");
         // The request is newer than the completed work, so "Drop SMS." is still open when the
         // prompt is built.
         p.write_state({{"events", json::array({event("stage_work_complete"),
                                                event("changes_requested", {{"feedback", "Drop SMS."}})})}});
       }},
      {"scope_continue_refine", "scope", "continue",
       [](const PromptProject& p) {
         p.write_task("# Magic link\n\n## Full Scope\nTen sections.\n");
         // The reverse order of the case above: the revision came after the request, so "Old." no
         // longer counts as pending feedback and the continue launch has none.
         p.write_state({{"events", json::array({event("changes_requested", {{"feedback", "Old."}}),
                                                event("revision_completed")})}});
       }},
      {"architecture_start_decisions_pass", "architecture", "start",
       [](const PromptProject& p) { p.write_task("# Magic link\n"); }},
      {"architecture_continue_full_pass_with_feedback", "architecture", "continue",
       [](const PromptProject& p) {
         p.write_task("# Magic link\n\n## Architecture\nTwo services.\n### Implementation Phases\n1. One\n");
         // No completion follows the request, so its feedback is still pending.
         p.write_state({{"events", json::array({event("changes_requested", {{"feedback", "Fewer services."}})})}});
       }},
      {"architecture_continue_after_start_launch", "architecture", "continue",
       [](const PromptProject& p) {
         p.write_task("# Magic link\n\n### Implementation Phases\n1. One\n");
         // The stage has two launches on record, a start followed by a continue, and no feedback,
         // which sets this case apart from the one above it.
         p.write_state(
             {{"events",
               json::array({event("stage_agent_started", {{"stage", "architecture"}, {"mode", "start"}}),
                            event("stage_agent_started", {{"stage", "architecture"}, {"mode", "continue"}})})}});
       }},
      {"architecture_approve_initial_decisions", "architecture", "approve_initial",
       [](const PromptProject& p) {
         p.write_task("# Magic link\n");
         // All four decisions of kIntel reach this prompt, so one golden text covers a chosen
         // option, free text, an index out of range and a missing answer.
         p.write_state({{"architectureIntel", kIntel}});
       }},
      {"architecture_approve_initial_no_open_decisions", "architecture", "approve_initial",
       [](const PromptProject& p) {
         p.write_task("# Magic link\n");
         // The decisions pass is recorded but its list is empty, which is a different state from
         // having no architectureIntel at all.
         p.write_state({{"architectureIntel", {{"pass", "decisions"}, {"decisions", json::array()}}}});
       }},
      {"architecture_autonomous", "architecture", "autonomous",
       [](const PromptProject& p) { p.write_task("# Magic link\n"); }},
      {"design_start_not_yet_synced", "design", "start",
       [](const PromptProject& p) {
         // No sync event is recorded and the worktree path does not exist, so neither the events
         // nor the disk can tell of a finished sync.
         p.write_state({{"stage", "design"}, {"worktreePath", "/nowhere/wt"}});
       }},
      {"design_autonomous", "design", "autonomous", [](const PromptProject&) {}},
      {"implementation_start_phase_two_synced", "implementation", "start",
       [](const PromptProject& p) {
         // `phase` counts from zero: 1 of 3 is the second phase, which the case name calls phase
         // two. The sync event is not the last one, since phase_started follows it.
         p.write_state(
             {{"stage", "implementation"},
              {"phase", 1},
              {"totalPhases", 3},
              {"events", json::array({event("worktree_synced", {{"base_branch", "main"}, {"merged_commits", 4}}),
                                      event("phase_started")})}});
       }},
      {"implementation_autonomous_up_to_date", "implementation", "autonomous",
       [](const PromptProject& p) {
         // The phase is not given and stays at the fixture's 0, the first of two. The sync was
         // skipped, not performed, so there are no merged commits to report.
         p.write_state({{"stage", "implementation"},
                        {"totalPhases", 2},
                        {"events", json::array({event("worktree_sync_skipped", {{"base_branch", "main"}})})}});
       }},
      {"implementation_loop_back_pass", "implementation", "start",
       [](const PromptProject& p) {
         // The history holds one loop-back by an agent with a detail and one by a user without
         // any, so both forms of an entry appear in the text. The event of the same loop-back has
         // an empty detail, and an agent launch for this stage follows it.
         p.write_state({{"stage", "implementation"},
                        {"loopBackHistory",
                         json::array({{{"fromStage", "review"},
                                       {"reason", "tests fail"},
                                       {"detail", "login_test"},
                                       {"actor", {{"kind", "agent"}, {"agentType", "reviewer"}, {"sessionId", "s1"}}},
                                       {"occurredAt", "2026-02-01T00:00:00Z"}},
                                      {{"fromStage", "release"},
                                       {"reason", "integrate_base"},
                                       {"actor", {{"kind", "user"}}},
                                       {"occurredAt", "2026-02-02T00:00:00Z"}}})},
                        {"events", json::array({event("stage_looped_back",
                                                      {{"from_stage", "review"},
                                                       {"actor", {{"kind", "agent"}, {"agentType", "reviewer"}}},
                                                       {"reason", "tests fail"},
                                                       {"detail", ""}}),
                                                event("stage_agent_started", {{"stage", "implementation"}})})}});
       }},
      // A scope that planned no phases: no phase numbers and no phase tools.
      {"implementation_start_no_phases", "implementation", "start",
       [](const PromptProject& p) {
         // The zero has to be given, because write_state otherwise fills in one planned phase.
         p.write_state({{"stage", "implementation"}, {"totalPhases", 0}});
       }},
      {"implementation_autonomous_no_phases", "implementation", "autonomous",
       [](const PromptProject& p) {
         // The same state as the case before it, so the two golden texts differ by launch mode
         // alone.
         p.write_state({{"stage", "implementation"}, {"totalPhases", 0}});
       }},
      // Sent back after every phase was approved: the last phase's number and the review hand-off.
      {"implementation_loop_back_every_phase_done", "implementation", "start",
       [](const PromptProject& p) {
         // With `phase` counting from zero, 2 of 2 is one past the last phase, so a plain "phase +
         // 1" would name a third phase that does not exist.
         p.write_state({{"stage", "implementation"},
                        {"phase", 2},
                        {"totalPhases", 2},
                        {"events", json::array({event("stage_looped_back", {{"from_stage", "release"},
                                                                            {"actor", {{"kind", "user"}}},
                                                                            {"reason", "push rejected"}})})}});
       }},
      {"implementation_reopened", "implementation", "continue",
       [](const PromptProject& p) {
         // The instructions are padded with spaces, so the golden text also fixes how they are
         // trimmed.
         p.write_state({{"stage", "implementation"},
                        {"events", json::array({event("task_reopened", {{"instructions", "  Add a logout.  "}})})}});
       }},
      {"implementation_merge_head_gate", "implementation", "start",
       [](const PromptProject& p) {
         // In a linked git worktree `.git` is a file that points to the real git folder. The
         // relative path starts from `wt`, so it leads to `gitdirs/wt` under the project root,
         // where MERGE_HEAD marks a merge still in progress.
         p.write("wt/.git", "gitdir: ../gitdirs/wt\n");
         p.write("gitdirs/wt/MERGE_HEAD", "0123\n");
         // The last event says the sync succeeded, so the unfinished merge can be seen on disk
         // alone. The path is built inside the setup because the temporary root is not known
         // earlier.
         p.write_state({{"stage", "implementation"},
                        {"worktreePath", (p.root() / "wt").string()},
                        {"events", json::array({event("worktree_synced", {{"base_branch", "main"}})})}});
       }},
      {"implementation_conflict_gate", "implementation", "start",
       [](const PromptProject& p) {
         // A phase_started event is newer than the conflict, so this covers a conflict that is not
         // the last event on record.
         p.write_state({{"stage", "implementation"},
                        {"events", json::array({event("worktree_sync_conflict",
                                                      {{"base_branch", "main"}, {"conflict_message", "src/a.c"}}),
                                                event("phase_started")})}});
       }},
      {"implementation_orchestrator_note_and_drift_gate", "implementation", "start",
       [](const PromptProject& p) {
         // This flag belongs to the process and not to the project, so it would carry over into
         // later cases if TearDown did not reset it.
         sync_state::set_sync_orchestrator_online(true);
         // The conflict has no message here, unlike in the case above, and the drift was recorded
         // for the same stage the prompt is built for.
         p.write_state({{"stage", "implementation"},
                        {"events", json::array({event("worktree_sync_conflict", {{"base_branch", "develop"}}),
                                                event("worktree_drift_detected",
                                                      with(kDrift, {{"stage", "implementation"}, {"phase", 2}}))})}});
       }},
      {"implementation_drift_carried_forward", "implementation", "start",
       [](const PromptProject& p) {
         // The drift was recorded during review while the prompt is for implementation, and it has
         // no phase.
         p.write_state(
             {{"stage", "implementation"},
              {"events", json::array({event("worktree_drift_detected", with(kDrift, {{"stage", "review"}}))})}});
       }},
      {"review_start_conflict_and_amendments", "review", "start",
       [](const PromptProject& p) {
         // The amendments go from complete to sparse: a numeric revision with every field, a
         // revision given as text without stage or summary, and a summary with neither revision
         // nor actor. The conflict comes last, so one prompt has to handle both kinds of event.
         p.write_state(
             {{"stage", "review"},
              {"events",
               json::array(
                   {event("scope_amended_mid_stage", {{"revision", 3},
                                                      {"stage_at_amendment", "implementation"},
                                                      {"change_summary", "Add SSO"},
                                                      {"actor", {{"kind", "user"}}}}),
                    event("scope_amended_mid_stage", {{"revision", "4"}, {"actor", {{"kind", "agent"}}}}),
                    event("scope_amended_mid_stage", {{"change_summary", "No actor"}}),
                    event("worktree_sync_conflict", {{"base_branch", "main"}, {"conflict_message", "x.c"}})})}});
       }},
      {"release_pull_request_conflict", "release", "start",
       [](const PromptProject& p) {
         auto config = config::default_config();
         config.defaults->completion_mode = "pull_request";
         // Nothing has been written to this project yet, so `.korvane` does not exist until this
         // call creates it.
         fs::create_directories(p.korvane());
         // ASSERT_TRUE returns from this lambda alone. If writing the config fails, the test is
         // marked as failed, but its body still goes on to build the prompt.
         ASSERT_TRUE(config::write_config_file(p.korvane(), config).has_value());
         p.write_state({{"stage", "release"},
                        {"events", json::array({event("worktree_sync_conflict", {{"base_branch", "main"}})})}});
       }},
      {"release_autonomous_merge_sync_failure", "release", "autonomous",
       [](const PromptProject& p) {
         // No config file is written, so this release runs without the completion mode that the
         // case above sets. The sync failed to run at all, which is a different event from a
         // conflict.
         p.write_state(
             {{"stage", "release"},
              {"events", json::array({event("worktree_sync_invocation_failed", {{"base_branch", "main"}})})}});
       }},
  };
}

// GoogleTest finds this function by argument-dependent lookup and prints the case name in its
// messages. It has to stay in the namespace of GoldenCase, or the parameter would be printed as
// raw bytes.
void PrintTo(const GoldenCase& golden, std::ostream* out) { *out << golden.name; }

class StagePromptGoldenTest : public ::testing::TestWithParam<GoldenCase> {
 protected:
  // TearDown also runs after a failed assertion, so the flag is off again before the next case,
  // whichever way this one ended.
  void TearDown() override { sync_state::set_sync_orchestrator_online(false); }
};

TEST_P(StagePromptGoldenTest, MatchesItsGoldenText) {
  const GoldenCase& golden = GetParam();
  PromptProject project;
  golden.setup(project);
  auto prompt = build_stage_prompt(project.root(), kTaskId, golden.stage, golden.mode);
  // A refused prompt has no value to compare, so the test stops here and reports the error text.
  ASSERT_TRUE(prompt.has_value()) << prompt.error();

  // The mapping is spelled out here instead of calling agent_for_stage, so a wrong role there
  // cannot hide itself. A stage that is not named falls through to "release-manager", so a new
  // stage needs its own branch.
  const std::string role = golden.stage == "scope"            ? "product-manager"
                           : golden.stage == "architecture"   ? "architect"
                           : golden.stage == "design"         ? "designer"
                           : golden.stage == "implementation" ? "implementer"
                           : golden.stage == "review"         ? "reviewer"
                                                              : "release-manager";
  // The instructions must be the built-in document unchanged under its heading. They are checked
  // here for each case, since the golden files hold the stage prompt alone.
  EXPECT_EQ(prompt->agent_instructions,
            "## Agent Instructions\n" + std::string(*agent_docs::builtin_agent_document(role)));

  // The golden text is read from the source tree, so an edited file takes effect without a
  // rebuild.
  const fs::path golden_file =
      fs::path(support::source_dir()) / "tests/pipeline/stage_prompt/golden" / (golden.name + ".md");
  const std::string expected = support::read_text(golden_file);
  // On a mismatch the failure names the two files rather than printing both long texts, so they
  // can be compared with a diff tool. Every byte counts, including line endings and the end of the
  // file.
  if (prompt->stage_prompt != expected) {
    const fs::path actual = fs::path(::testing::TempDir()) / "stage-prompt-actual" / (golden.name + ".md");
    support::write_text(actual, prompt->stage_prompt);
    ADD_FAILURE() << "the prompt differs from " << golden_file << "; the one built is in " << actual;
  }
}

// The generator names each test after its case instead of its index, so a single case can be
// selected with --gtest_filter and keeps its name when others are inserted before it.
INSTANTIATE_TEST_SUITE_P(PerStageAndMode, StagePromptGoldenTest, ::testing::ValuesIn(golden_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace korvane::stage_prompt::testing
