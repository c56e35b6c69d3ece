// The planner's working context over real project folders: the areas section
// from each state of the review map, the tags section from real git.
#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"
#include "reviews/planner/planner_context.h"
#include "reviews/store/review_store.h"
#include "support/temp_folder.h"
#include "support/text_files.h"
#include "git/worktree/git_fixture.h"

namespace korvane::review_planner {
namespace {

namespace fs = std::filesystem;

// Compares the text of the planner's context, section by section, with exact expected wording.
// Area entries are built as raw JSON, joined under four fixed lenses and written by the fixture as
// taxonomy.json; the context is then built from the project folder as it stands at that call, so
// files and git commands have to come before it. One test checks the full text, while the others
// cut out a single section by its heading and stay independent of the rest.
std::string area(const std::string& key, const std::string& status, const std::string& excluded = "") {
  std::string text = R"({"key":")" + key + R"(","name":"Area )" + key + R"(","description":"What )" + key +
                     R"( does","paths":["src/)" + key + R"("],"status":")" + status +
                     R"(","addedAt":"2026-01-01T00:00:00Z")";
  if (status == "retired") text += R"(,"retiredAt":"2026-02-01T00:00:00Z")";
  // Pasted in unquoted, so the argument has to be a JSON array already, such as ["performance"].
  // Left empty, the entry has no excludedLenses key at all, which the context words as "none".
  if (!excluded.empty()) text += R"(,"excludedLenses":)" + excluded;
  return text + "}";
}

// Several areas are joined with commas by the caller. An empty string gives "areas":[], a valid
// map without areas, which is worded differently from a missing file.
std::string taxonomy(const std::string& areas) {
  return R"({"lenses":["security","performance","architecture","refactor"],"areas":[)" + areas + "]}";
}

// The text between a section's heading and the next heading.
std::string section(const std::string& context, const std::string& heading) {
  // The two newlines belong to the search, so a heading counts only when a blank line follows it
  // directly.
  const std::size_t start = context.find(heading + "\n\n");
  // Returned as text, so that a failed comparison prints which heading was missing.
  if (start == std::string::npos) return "(no section " + heading + ")";
  const std::size_t body = start + heading.size() + 2;
  // The body stops before the blank line ahead of the next heading and so has no trailing
  // newlines. The last section has no such end and runs to the end of the context.
  const std::size_t end = context.find("\n\n## ", body);
  return context.substr(body, end == std::string::npos ? std::string::npos : end - body);
}

// section() looks headings up character for character, the long dash included, so a changed
// heading shows up as "(no section ...)".
const std::string kAreas = "## Review areas (taxonomy — active areas, keyed on immutable area key)";
const std::string kTags = "## Recent release tags (newest first)";
const std::string kNoTags = "This project has no git tags yet — a `release` scope cannot be resolved.";

class PlannerContext : public ::testing::Test {
 protected:
  // Runs ahead of the test body, hence before any git process that the test or the context builder
  // starts.
  void SetUp() override { worktree::testing::isolate_git_environment(); }
  void write_taxonomy(const std::string& text) {
    support::write_text(reviews::reviews_folder(project_.path()) / "taxonomy.json", text);
  }
  // ASSERT_* needs a function returning void. A failure is recorded and ends this helper, not the
  // test that called it.
  void git(const std::vector<std::string>& args) {
    auto ran = platform::run_process({.program = "git", .args = args, .working_dir = project_.path()});
    // The first check catches a git that could not be run, the second a git that ran and failed,
    // with its own error output.
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_TRUE(ran->success()) << ran->err;
  }
  std::string context() { return build_review_planner_context(project_.path(), worktree::GitTimeLimits{}); }

  support::TempFolder project_;
};

TEST_F(PlannerContext, AProjectWithoutMapOrTagsSaysWhichScopesCannotBeUsed) {
  // The folder is not even a git repository here, and the tags section reads the same as for a
  // repository without tags. Comparing everything also pins the order of the sections.
  EXPECT_EQ(context(),
            "# Review planner working context\n\n" + kAreas +
                "\n\nNo review taxonomy exists yet — do NOT propose a `cell` scope; fall back to a whole-repository "
                "`freeform` scope and name curator bootstrap as the next step in your restatement.\n\n" +
                kTags + "\n\n" + kNoTags +
                "\n\n## Review lens family (fixed — choose one or more, never invent one)\n\n- security\n- "
                "performance\n- architecture\n- refactor\n\n## What to do\n\nMap the builder's request onto exactly "
                "one scope kind and its value, choose the lenses it implies, write a short plain-language "
                "restatement, and submit the plan through `korvane_submit_review_plan` exactly once. Resolve area "
                "references against the area keys above and release references against the tags above; fall back "
                "to a whole-repository `freeform` scope when you cannot map the request, and say so in your "
                "restatement. Never write files and never start a review.");
}

TEST_F(PlannerContext, TheAreasSectionFollowsTheMap) {
  struct Case {
    const char* name;
    std::string file;
    std::string expected;  // a prefix for the corrupt map, whose reader's message follows
  };
  const Case cases[] = {
      {"active areas in map order, retired ones left out",
       taxonomy(area("billing", "active", R"(["performance","refactor"])") + "," + area("old", "retired") + "," +
                area("auth", "active")),
       "- `billing` — Area billing (What billing does). Excluded lenses: performance, refactor\n"
       "- `auth` — Area auth (What auth does). Excluded lenses: none"},
      {"every area retired", taxonomy(area("old", "retired")),
       "No active review areas in the taxonomy yet — do NOT propose a `cell` scope; fall back to `freeform`."},
      {"no areas at all", taxonomy(""),
       "No active review areas in the taxonomy yet — do NOT propose a `cell` scope; fall back to `freeform`."},
      {"a corrupt map", "{\"areas\": [", "The review taxonomy.json is corrupt and cannot be read: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder and overwrite the same file, so every result also shows that the
    // map is read again for each context.
    write_taxonomy(c.file);
    const std::string areas = section(context(), kAreas);
    // The reader's own message stands in the middle of this text, so just the fixed words before
    // and after it are checked.
    if (std::string(c.name) == "a corrupt map") {
      EXPECT_TRUE(areas.starts_with(c.expected)) << areas;
      EXPECT_TRUE(areas.ends_with(". Do NOT propose a `cell` scope; fall back to a whole-repository `freeform` scope."))
          << areas;
    } else {
      EXPECT_EQ(areas, c.expected);
    }
  }
}

TEST_F(PlannerContext, TheTagsSectionListsAtMostFiveNewestFirst) {
  git({"init", "-q", "-b", "main"});
  // Commits and annotated tags both record an identity, and git refuses to create them when it can
  // find none.
  git({"config", "user.name", "Korvane Test"});
  git({"config", "user.email", "test@korvane.invalid"});
  git({"config", "commit.gpgsign", "false"});
  support::write_text(project_.path() / "README.md", "hello\n");
  git({"add", "README.md"});
  git({"commit", "-q", "-m", "initial"});
  EXPECT_EQ(section(context(), kTags), kNoTags);  // a repository without tags

  // Annotated tags a second apart, so their creation dates order them.
  for (int i = 1; i <= 6; ++i) {
    // v1 is dated 2026-01-01 and v6 2026-01-06. The fixed 0 before the digit keeps the date valid
    // up to i = 9.
    const std::string when = "2026-01-0" + std::to_string(i) + "T00:00:00Z";
    // Run directly, since git() passes no environment. An annotated tag takes its date from
    // GIT_COMMITTER_DATE; without it, tags made within the same second would tie and their order
    // would prove nothing.
    auto ran = platform::run_process({.program = "git",
                                      .args = {"tag", "-a", "v" + std::to_string(i), "-m", "release"},
                                      .working_dir = project_.path(),
                                      .env_set = {{"GIT_COMMITTER_DATE", when}}});
    ASSERT_TRUE(ran && ran->success());
  }
  // Six tags exist, so v1, the oldest, is the one that falls off the end.
  EXPECT_EQ(section(context(), kTags), "- v6\n- v5\n- v4\n- v3\n- v2");
}

}  // namespace
}  // namespace korvane::review_planner
