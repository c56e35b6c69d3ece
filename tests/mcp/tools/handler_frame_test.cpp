// The handler frame's small services: task folders on disk, GitLab project
// paths, backlog proposal items, diagram answers and table cells.
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "mcp/tools/issue_urls.h"
#include "mcp/tools/markdown_cells.h"
#include "mcp/tools/mermaid_validation_text.h"
#include "mcp/tools/proposal_items.h"
#include "mcp/tools/task_dir.h"
#include "store/state/state.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::mcp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each helper is called directly, with no dispatcher, runtime or server around it. Only the task
// folder test needs application state and a disk; the rest turn plain values into plain values.
// Errors are compared as whole strings, so a change of wording fails a test just as a change of
// behaviour does. The case tables run under SCOPED_TRACE, which names the failing input.
TEST(ResolveTaskDir, ChecksTheIdThenFindsTheFolderThroughNoLink) {
  support::TempFolder project;
  auto state = state::AppState::create();
  // Has to run before set_repo_path: with no repository open, even a well-formed id gets this
  // error.
  EXPECT_EQ(resolve_task_dir(*state, "task-one").error(), "No repository path set. Open a repository first.");

  ASSERT_TRUE(state->set_repo_path(project.path()));
  const fs::path tasks = project.path() / ".korvane" / "tasks";
  fs::create_directories(tasks / "task-one");  // no task.md, no state.json
  support::write_text(tasks / "plain-file", "not a folder");
  fs::create_directories(project.path() / "elsewhere");
  // The link leads to a real folder, so a check that follows links would accept it. The refusal
  // must come from looking at the entry itself.
  fs::create_directory_symlink(project.path() / "elsewhere", tasks / "linked");

  // On failure value_or gives the path "?", which shows up as an ordinary mismatch.
  EXPECT_EQ(resolve_task_dir(*state, "task-one").value_or("?"), tasks / "task-one");
  struct Case {
    std::string id;
    std::string error;
  };
  // The first five ids are refused for their form: empty, a capital, an underscore, a path
  // upwards, a dot. The other three are well formed and fail on what the disk holds; a plain file
  // gets the same answer as a missing folder.
  const std::vector<Case> cases = {
      {"", "Task ID must not be empty"},
      {"Task-1", "Invalid task ID: Task-1"},
      {"task_1", "Invalid task ID: task_1"},
      {"../task-1", "Invalid task ID: ../task-1"},
      {"task.1", "Invalid task ID: task.1"},
      {"task-gone", "Task directory not found: task-gone"},
      {"plain-file", "Task directory not found: plain-file"},
      {"linked", "Refused task linked: " + (tasks / "linked").string() + " is a symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto resolved = resolve_task_dir(*state, c.id);
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error(), c.error);
  }
}

TEST(GitlabProjectPath, TakesThePathBetweenHostAndIssues) {
  struct Case {
    std::string url;
    std::optional<std::string> path;
  };
  // Repeated schemes are all stripped, and the first issues marker ends the path. An empty path
  // differs from no path: after "gitlab.com/" the double-slash address leaves "/-/issues/42",
  // which has the marker at position 0 and gives "", while the single-slash one leaves
  // "-/issues/42", where the marker is not found.
  const std::vector<Case> cases = {
      {"https://gitlab.example.com/group/sub/project/-/issues/42", "group/sub/project"},
      {"gitlab.example.com/group/sub/project/-/issues/42", "group/sub/project"},
      {"http://gitlab.com/group/project/-/issues/1", "group/project"},
      {"https://https://http://gitlab.com/group/project/-/issues/1", "group/project"},
      {"https://gitlab.com/group/project/-/issues/1/-/issues/2", "group/project"},
      {"https://gitlab.com//-/issues/42", ""},  // the path after the host begins with /-/issues/
      {"https://gitlab.com/-/issues/42", std::nullopt},
      {"https://gitlab.com/group/project", std::nullopt},
      {"https://gitlab.com/group/project/-/merge_requests/3", std::nullopt},
      {"https://gitlab.com", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(gitlab_project_path(c.url), c.path);
  }
}

TEST(CheckProposalItems, WantsANonEmptyArray) {
  // The second item is a bare string, so the check looks at the array and not at the form of its
  // items.
  const json items = json::array({{{"title", "a"}}, "anything"});
  EXPECT_EQ(check_proposal_items(json{{"items", items}}).value_or(json()), items);
  EXPECT_EQ(check_proposal_items(json{{"items", json::array()}}).error(),
            "Cannot propose an empty batch: `items` must contain at least one item");
  // A wrong type, a missing key and arguments that are no object at all share one error; the last
  // must not throw when the key is looked up.
  for (const json& arguments :
       {json{{"items", json::object()}}, json::object(), json{{"items", "a"}}, json::array({items})}) {
    SCOPED_TRACE(arguments.dump());
    EXPECT_EQ(check_proposal_items(arguments).error(), "Missing required `items` array");
  }
}

TEST(MermaidValidationText, AnswersEachVerdict) {
  // The prefix records whether the outcome was a result or an error, so one comparison covers
  // both. Of the four verdicts only `invalid` is an error; a validator that could not run still
  // answers with text.
  auto answer = [](MermaidVerdict verdict, std::string detail = {}) {
    auto outcome = mermaid_validation_text({verdict, std::move(detail)});
    return outcome ? "text: " + *outcome->at(0).text : "error: " + outcome.error();
  };
  EXPECT_EQ(answer(MermaidVerdict::no_diagram),
            "text: VALID: empty or whitespace-only source is treated as no diagram (no-op).");
  EXPECT_EQ(answer(MermaidVerdict::valid), "text: VALID: the diagram renders successfully. You can submit it.");
  EXPECT_EQ(answer(MermaidVerdict::invalid, "Parse error on line 2"),
            "error: INVALID: the Mermaid diagram failed to render. Fix the diagram and resubmit. Mermaid error: Parse "
            "error on line 2");
  EXPECT_EQ(answer(MermaidVerdict::could_not_validate, "No window is open."),
            "text: COULD-NOT-VALIDATE: No window is open. This is not a failure — the validator could not run, so go "
            "ahead and submit your diagram.");
}

TEST(EscapeTablePipes, EscapesPipesAndNothingElse) {
  // Each pipe gets its own backslash, also in a pair, while a backslash already there and the
  // stars pass through unchanged.
  EXPECT_EQ(escape_table_pipes("a|b||c \\ *d*"), "a\\|b\\|\\|c \\ *d*");
  EXPECT_EQ(escape_table_pipes(""), "");
}

}  // namespace
}  // namespace korvane::mcp
