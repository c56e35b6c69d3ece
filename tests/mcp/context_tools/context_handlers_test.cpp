// What each context tool checks and answers, called by the agent it is made
// for: required arguments, ids checked before they become paths, the fixed
// instruction texts, and the builders' answers passed on unchanged.
#include "context_fixture.h"
#include "knowledge/project_knowledge/instruction_files.h"
#include "records/review/review.h"
#include "reviews/store/review_briefing.h"
#include "reviews/store/review_store.h"
#include "pipeline/stage_pipeline/review_scope/review_scope.h"
#include "pipeline/stage_prompt/project_context.h"
#include "pipeline/stage_prompt/stage_context.h"
#include "git/worktree/git_runner.h"

namespace korvane::mcp::testing {
namespace {

// Calls the context tools as the agent they belong to and compares the whole answer, taking the
// expected text either from a fixed string or from the same builder the tool is meant to pass on.
// Stage, chat and review answers are built in the test from the same project, so a change in a
// builder's wording does not break them. A session is opened for the matching stage before each
// call, because a wrong stage would be refused before the handler's own checks are reached.
constexpr std::string_view kNoProject = "No repository path set. Open a repository first.";

class ContextHandlers : public ContextToolsTest {
 protected:
  std::string root() const { return project_.path().string(); }

  // Used both for the runs that are saved and for the run handed to the briefing builder, so the
  // two sides start from equal values.
  records::Review review_run(std::string id, records::ReviewScope scope) {
    records::Review review;
    review.id = std::move(id);
    review.scope = std::move(scope);
    review.lenses = {"security"};
    review.created_at = "2026-01-01T00:00:00Z";
    return review;
  }
};

TEST_F(ContextHandlers, MissingArgumentsAreNamedBeforeAnythingIsRead) {
  // Without a repository path a handler that looked for the project first would answer with
  // kNoProject, so the messages below prove that arguments are checked earlier.
  ASSERT_TRUE(state_->clear_repo_path());
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"implementation", "korvane_get_stage_context", "task_id"},
      {"chat", "korvane_get_chat_context", "chat_id"},
      {"review-run", "korvane_get_review_context", "review_id"},
      {"consolidation", "korvane_get_consolidation_context", "task_id"},
      {"backlog-groomer", "korvane_get_backlog_context", "grooming_id"},
      {"chat", "korvane_get_epic_context", "epic"},
  };
  for (const auto& [kind, tool, argument] : cases) {
    SCOPED_TRACE(tool);
    connect_with_query("role=agent&stage=" + kind);
    // The argument is there, but as the number 7; a value that is not text is reported as missing.
    // The epic tool is called as chat because it is bound to no stage.
    EXPECT_EQ(call(tool, {{argument, 7}}), error("Missing required argument: " + argument));
  }
  connect_with_query("role=agent&stage=design-system-extraction");
  // This tool has no required argument, so the missing repository is the first thing it can
  // report.
  EXPECT_EQ(call("korvane_get_design_system_context", json::object()), error(std::string(kNoProject)));
}

TEST_F(ContextHandlers, StageContextResolvesTheTaskAndPassesTheBuildersAnswerOn) {
  make_task("task-one", "design");
  connect_as("design", "task-one", "designer");
  const auto built = stage_prompt::build_stage_context(*state_, project_.path(), "task-one", "design");
  // Compares with the builder's result whether that is a text or an error.
  EXPECT_EQ(call("korvane_get_stage_context", {{"task_id", "task-one"}}), built ? ok(*built) : error(built.error()));

  // The server's own token in an agent's session, so the ids below reach the handler.
  connect_with_query("role=agent&stage=design");
  // Three failures in the order they are met: an id that is refused for its form, a well-formed id
  // without a folder, and a folder whose state.json cannot be parsed.
  EXPECT_EQ(call("korvane_get_stage_context", {{"task_id", "../task-one"}}), error("Invalid task ID: ../task-one"));
  EXPECT_EQ(call("korvane_get_stage_context", {{"task_id", "task-two"}}), error("Task directory not found: task-two"));
  support::write_text(korvane() / "tasks" / "task-three" / "state.json", "{ not json");
  // Only the start is compared, which leaves the parser's detail after it free to change.
  EXPECT_TRUE(
      call("korvane_get_stage_context", {{"task_id", "task-three"}}).text.starts_with("Failed to parse state.json"));
}

TEST_F(ContextHandlers, ChatContextIsTheProjectBlockWhateverTheChat) {
  connect_with_query("role=agent&stage=chat");
  // The block depends on the project path alone.
  const ToolAnswer block = ok(stage_prompt::project_context_block(project_.path()));
  EXPECT_EQ(call("korvane_get_chat_context", {{"chat_id", "chat-1"}}), block);
  // A chat id shaped like a path gives the same block, so the id is required but plays no part in
  // the answer.
  EXPECT_EQ(call("korvane_get_chat_context", {{"chat_id", "../../other"}}), block);
}

TEST_F(ContextHandlers, ReviewContextFindsTheRunAndResolvesItsScope) {
  // The project has to be a git repository before scopes are resolved. It is left without commits
  // and tags, so v9.9.9 names nothing.
  ASSERT_TRUE(worktree::run_git(project_.path(), {"init", "-q", "-b", "main"}, "git init", {}));
  const records::ReviewScope unknown_tag = records::ScopeRelease{"v9.9.9"};
  ASSERT_TRUE(reviews::save_reviews(
      project_.path(), {review_run("r-all", records::ScopeFreeform{"everything"}), review_run("r-tag", unknown_tag)}));
  connect_with_query("role=agent&stage=review-run");
  EXPECT_EQ(call("korvane_get_review_context", {{"review_id", "r-none"}}), error("Review not found: r-none"));
  // The id is matched exactly: the trailing space is not trimmed, although r-all is stored.
  EXPECT_EQ(call("korvane_get_review_context", {{"review_id", "r-all "}}), error("Review not found: r-all "));
  // The expected error comes from the resolver itself, which ties the test to passing the text on
  // and not to its wording.
  const auto scope_error =
      stage_pipeline::resolve_review_scope(project_.path(), project_.path(), unknown_tag, worktree::GitTimeLimits{});
  // Must come before error() is read, and it also proves that the unknown tag really fails.
  ASSERT_FALSE(scope_error);
  EXPECT_EQ(call("korvane_get_review_context", {{"review_id", "r-tag"}, {"lens", "security"}}),
            error(scope_error.error()));
  // The run's briefing for the lens asked for; a blank lens, or one that is not text, is no lens.
  const auto everything = stage_pipeline::resolve_review_scope(
      project_.path(), project_.path(), records::ScopeFreeform{"everything"}, worktree::GitTimeLimits{});
  // The scope is dereferenced in the loop below, so a failure has to end the test here.
  ASSERT_TRUE(everything) << everything.error();
  const auto run = review_run("r-all", records::ScopeFreeform{"everything"});
  // Pairs the lens as sent with the lens the briefing should be narrowed to. Blank text and the
  // number 3 both give the briefing of the whole run instead of an error.
  for (const auto& [lens, narrowed] : std::vector<std::pair<json, std::optional<std::string>>>{
           {json("security"), "security"}, {json("  "), std::nullopt}, {json(3), std::nullopt}}) {
    SCOPED_TRACE(lens.dump());
    const auto briefing = reviews::build_review_run_context(*state_, project_.path(), run, *everything, narrowed);
    ASSERT_TRUE(briefing) << briefing.error();
    // The tool works from the saved run and the expected briefing from the one made above, so what
    // the briefing uses must survive being stored and read.
    EXPECT_EQ(call("korvane_get_review_context", {{"review_id", "r-all"}, {"lens", lens}}), ok(*briefing));
  }
}

TEST_F(ContextHandlers, ScanningAgentsGetFixedInstructionsNamingTheRoot) {
  // Both files are written before the cases are built, because the ops-rules text takes in the
  // list of instruction files at that moment.
  support::write_text(project_.path() / "CLAUDE.md", "# Rules\n");
  support::write_text(project_.path() / ".claude/rules/testing.md", "Test things.\n");
  // Stage word, tool and full text. The root is the part that varies with the project, apart from
  // the file list in the last case.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"design-system-extraction", "korvane_get_design_system_context",
       "Scan the project at " + root() +
           " and extract its design system. Produce .korvane/design-system/design-system.md and "
           ".korvane/design-system/design-tokens.json. Follow the instructions in your system prompt."},
      {"project-profile-extraction", "korvane_get_project_profile_context",
       "Scan the project at " + root() +
           " and extract its project profile. Produce .korvane/project.md with `korvane: source: extracted` "
           "frontmatter, and .korvane/project-profile/worktree-assets.json with the recommended carry-over assets. "
           "Follow the instructions in your system prompt."},
      {"task-suggestion", "korvane_get_task_suggestions_context",
       "Scan the project at " + root() +
           " and propose 3 right-sized starter tasks. Write .korvane/project-profile/suggested-tasks.json. Follow "
           "the instructions in your system prompt."},
      {"ops-rules-extraction", "korvane_get_ops_rules_context",
       "Read the project's Claude instruction files under " + root() +
           " and extract their rules (operational, code conventions, testing, and other) into "
           ".korvane/ops-rules/rules.json, category-tagged and stage-tagged. The discovered instruction files, "
           "relative to the repo root, are:\n" +
           project_knowledge::list_instruction_files_text(project_.path()) +
           "\nFollow `@path` import references found inside these files when the referenced file lives inside the "
           "project; ignore imports pointing outside the project. Follow the instructions in your system prompt."},
  };
  for (const auto& [kind, tool, text] : cases) {
    SCOPED_TRACE(tool);
    connect_with_query("role=agent&stage=" + kind);
    // An unknown argument is neither refused nor reflected in the answer.
    EXPECT_EQ(call(tool, {{"ignored", true}}), ok(text));
  }
  // The expected ops-rules text uses the same listing function as the check here, so an empty list
  // could match unnoticed; this makes sure a real file is named.
  EXPECT_NE(project_knowledge::list_instruction_files_text(project_.path()).find("CLAUDE.md"), std::string::npos);
}

TEST_F(ContextHandlers, ContextToolsCheckTheirIdsFirst) {
  // The first three ids fail on their form, and an empty id has a message of its own. The last is
  // well formed and passes that check, so its error comes from reading a file that does not exist.
  const std::vector<std::tuple<std::string, std::string, json, std::string>> cases = {
      {"consolidation", "korvane_get_consolidation_context", {{"task_id", "../../etc"}}, "Invalid task ID: ../../etc"},
      {"consolidation", "korvane_get_consolidation_context", {{"task_id", ""}}, "Task ID must not be empty"},
      {"backlog-groomer", "korvane_get_backlog_context", {{"grooming_id", "../x"}}, "Invalid backlog item ID: ../x"},
      {"backlog-groomer",
       "korvane_get_backlog_context",
       {{"grooming_id", "bli-login-form-3"}},
       "Failed to read backlog item bli-login-form-3: No such file or directory (os error 2)"},
  };
  for (const auto& [kind, tool, arguments, text] : cases) {
    // The arguments are part of the trace because the tool name alone occurs in more than one
    // case.
    SCOPED_TRACE(tool + " " + arguments.dump());
    connect_with_query("role=agent&stage=" + kind);
    EXPECT_EQ(call(tool, arguments), error(text));
  }
}

}  // namespace
}  // namespace korvane::mcp::testing
