// The review screens' finding and coverage commands as the front end calls
// them: through the whole command table, on a real git project, with the
// store files read back after each call.
#include <gtest/gtest.h>

#include "base/codec/record.h"
#include "commands/table/command_table.h"
#include "platform/headless/headless_shell.h"
#include "records/review/finding.h"
#include "reviews/store/review_store.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "git/worktree/git_fixture.h"

namespace korvane::commands {
namespace {

using nlohmann::json;
using CommandFindingStatus = records::FindingStatus;

// Drives the finding, coverage and release tag commands through dispatch_any_command against a
// temporary git project. The shell is built on state_, so the folder set there in SetUp is the one
// the commands work on. Tests put records in the store directly, send a command through answer or
// refusal, and then compare the reply with the stored files. answer and refusal both go through
// call and differ in which outcome they expect.
class FindingCommandsTest : public worktree::testing::GitRepoTest {
 protected:
  void SetUp() override {
    // The base set-up runs first because the next line hands its repo_ to the state.
    GitRepoTest::SetUp();
    ASSERT_TRUE(state_->set_repo_path(repo_));
  }
  support::CommandAnswer call(const std::string& name, const json& args = json::object()) {
    auto answer = support::call_command(dispatch_any_command, shell_, name, args.dump());
    EXPECT_TRUE(answer.handled) << name;
    return answer;
  }
  json answer(const std::string& name, const json& args = json::object()) {
    auto reply = call(name, args);
    EXPECT_TRUE(reply.ok) << name << " refused: " << reply.json;
    return reply.value();
  }
  std::string refusal(const std::string& name, const json& args = json::object()) {
    auto reply = call(name, args);
    EXPECT_FALSE(reply.ok) << name << " answered " << reply.json;
    // A refusal is normally a JSON string and is returned without its quotes. Anything else comes
    // back as raw JSON, so a failed comparison shows what was really sent.
    return reply.value().is_string() ? reply.value().get<std::string>() : reply.json;
  }
  // Builds a record whose path and fingerprint follow from the id: "A" gives src/A.cpp and fp-A.
  // That keeps records distinct and lets a path prefix pick one out.
  static records::Finding finding(std::string id, std::string lens,
                                  CommandFindingStatus status = CommandFindingStatus::open) {
    records::Finding f;
    // Copied, not moved, because id is read again below for the path and the fingerprint.
    f.id = id;
    f.review_id = "RUN";
    f.lens = std::move(lens);
    f.locator = {"src/" + id + ".cpp", 2, std::nullopt, std::nullopt, "x"};
    f.assertion = "claim";
    f.rationale = "r";
    f.status = status;
    f.fingerprint = "fp-" + id;
    f.first_seen_at = f.last_seen_at = "2026-01-01T00:00:00Z";
    return f;
  }
  std::string findings_text() { return read(".korvane/reviews/findings.jsonl"); }

  // Members are initialised in the order they are declared, so state_ must stay above shell_,
  // which takes it as a constructor argument.
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::shared_ptr<platform::HeadlessShell> shell_ = std::make_shared<platform::HeadlessShell>(state_);
};

TEST_F(FindingCommandsTest, ListFindingsFiltersAndRefusesAStatusItDoesNotKnow) {
  EXPECT_EQ(answer("list_findings"), json::array()) << "no store yet";
  ASSERT_TRUE(reviews::save_findings(
      repo_, {finding("A", "security"), finding("B", "performance", CommandFindingStatus::dismissed),
              finding("C", "security", CommandFindingStatus::dismissed)}));
  // Joins the ids in the order listed, so one comparison checks both which findings came back and
  // their order.
  auto ids = [](const json& list) {
    std::string out;
    for (const auto& f : list) out += f["id"].get<std::string>();
    return out;
  };
  EXPECT_EQ(ids(answer("list_findings")), "ABC");
  EXPECT_EQ(ids(answer("list_findings", {{"status", "dismissed"}})), "BC");
  // A null filter counts as no filter. Lens alone decides here, which keeps A and C although their
  // statuses differ.
  EXPECT_EQ(ids(answer("list_findings", {{"status", nullptr}, {"lens", "security"}, {"pathPrefix", nullptr}})), "AC");
  EXPECT_EQ(ids(answer("list_findings", {{"pathPrefix", "src/B"}})), "B");
  EXPECT_EQ(answer("list_findings")[0], codec::to_value(finding("A", "security")));
  const std::string refused = refusal("list_findings", {{"status", "archived"}});
  EXPECT_TRUE(refused.starts_with("invalid args `status` for command `list_findings`: ")) << refused;
}

TEST_F(FindingCommandsTest, TheThreeMovesHoldTheirReasonRules) {
  ASSERT_TRUE(reviews::save_findings(repo_, {finding("A", "security"), finding("B", "security")}));
  // The file's text is kept so that the comparisons after the refusals can show they wrote
  // nothing.
  const std::string before = findings_text();
  // Three spaces count as no reason. Leaving the key out, as in the call after this one, fails
  // earlier, while the arguments are decoded, and so has a different wording.
  EXPECT_EQ(refusal("dismiss_finding", {{"id", "A"}, {"reason", "   "}}),
            "A reason is required for the finding transition Open -> Dismissed");
  EXPECT_EQ(findings_text(), before);
  EXPECT_TRUE(
      refusal("dismiss_finding", {{"id", "A"}}).starts_with("invalid args `reason` for command `dismiss_finding`"));
  EXPECT_EQ(refusal("transition_finding", {{"id", "A"}, {"to", "wont_fix"}}),
            "A reason is required for the finding transition Open -> WontFix");
  EXPECT_EQ(refusal("transition_finding", {{"id", "Z"}, {"to", "task_created"}}), "Finding not found: Z");
  EXPECT_EQ(findings_text(), before);

  // The move to task_created needs no reason, and a null one is accepted. It leaves no key in the
  // history entry, which is why that entry has three fields.
  const json created = answer("transition_finding", {{"id", "A"}, {"to", "task_created"}, {"reason", nullptr}});
  EXPECT_EQ(created["status"], "task_created");
  EXPECT_EQ(created["history"][0].size(), 3u) << created.dump() << ": at, from, to only";
  // This is A's second move, so its entry is history[1]. The reason " dup " is stored trimmed, as
  // "dup".
  const json dismissed = answer("dismiss_finding", {{"id", "A"}, {"reason", " dup "}, {"actor", "ada"}});
  EXPECT_EQ(dismissed["status"], "dismissed");
  EXPECT_EQ(dismissed["history"][1]["reason"], "dup");
  EXPECT_EQ(dismissed["history"][1]["actor"], "ada");
  // B has not moved before, so its entry is history[0]. A null actor must leave the key out rather
  // than store null.
  const json wont = answer("mark_finding_wont_fix", {{"id", "B"}, {"reason", "legacy"}, {"actor", nullptr}});
  EXPECT_EQ(wont["status"], "wont_fix");
  EXPECT_FALSE(wont["history"][0].contains("actor"));

  auto stored = reviews::load_findings(repo_);
  ASSERT_TRUE(stored);
  // The replies are compared with the file read back, so a command that answered with a changed
  // record but did not save it would fail here.
  EXPECT_EQ(codec::to_value((*stored)[0]), dismissed);
  EXPECT_EQ(codec::to_value((*stored)[1]), wont);
}

TEST_F(FindingCommandsTest, APoisonedStoreLockRefusesEveryMoveButNotTheListings) {
  ASSERT_TRUE(reviews::save_findings(repo_, {finding("A", "security")}));
  // The exception leaves the block while the lock is held, and that is what poisons the mutex.
  // Releasing the lock normally would not set up this case.
  try {
    auto held = state_->reviews_store_mutex.lock();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {}
  const std::string poisoned = "reviews_store_mutex poisoned: " + std::string(kPoisonedLockText);
  EXPECT_EQ(refusal("dismiss_finding", {{"id", "A"}, {"reason", "r"}}), poisoned);
  EXPECT_EQ(refusal("mark_finding_wont_fix", {{"id", "A"}, {"reason", "r"}}), poisoned);
  EXPECT_EQ(refusal("transition_finding", {{"id", "A"}, {"to", "task_created"}}), poisoned);
  // The two listings still answer after the poisoning, so they must not depend on taking that lock
  // successfully.
  EXPECT_EQ(answer("list_findings").size(), 1u);
  EXPECT_EQ(answer("get_coverage_cells"), json::array());
}

TEST_F(FindingCommandsTest, CoverageCellsAreAnsweredAsStoredAndACorruptFileAsNone) {
  EXPECT_EQ(answer("get_coverage_cells"), json::array());
  // The stored cell has no cadenceState. The answer below carries it as an empty object, so the
  // default is filled in when the file is read.
  write(".korvane/reviews/coverage.json",
        "[\n  {\n    \"lens\": \"security\",\n    \"area\": \"api\",\n    \"lastReviewedAt\": \"T\",\n"
        "    \"lastReviewId\": \"R\"\n  }\n]");
  EXPECT_EQ(
      answer("get_coverage_cells"),
      json::parse(R"([{"lens":"security","area":"api","lastReviewedAt":"T","lastReviewId":"R","cadenceState":{}}])"));
  write(".korvane/reviews/coverage.json", "[{");
  EXPECT_EQ(answer("get_coverage_cells"), json::array());
  // The damaged text must still be there: a listing that answers an empty array may not replace
  // the file with one.
  EXPECT_EQ(read(".korvane/reviews/coverage.json"), "[{");
}

TEST_F(FindingCommandsTest, RecentReleaseTagsAreTheFiveNewestByCreation) {
  EXPECT_EQ(answer("list_recent_release_tags"), json::array());
  // Six releases are made so that the limit of five drops one, v0.1. The date is built with a
  // literal 0 before i, so the loop works for single digits.
  for (int i = 1; i <= 6; ++i) {
    write("notes.txt", std::to_string(i));
    git({"add", "-A"});
    // These tags are lightweight and take their creation date from the commit. Commits made in
    // quick succession could share a second, so each gets its own day to fix the order.
    git(repo_, {"commit", "-q", "-m", "release " + std::to_string(i)},
        {{"GIT_COMMITTER_DATE", "2026-01-0" + std::to_string(i) + "T10:00:00Z"}});
    git({"tag", "v0." + std::to_string(i)});
  }
  EXPECT_EQ(answer("list_recent_release_tags"), (json{"v0.6", "v0.5", "v0.4", "v0.3", "v0.2"}));
}

TEST_F(FindingCommandsTest, WithoutAnOpenProjectEachCommandSaysSo) {
  auto closed = state::AppState::create();
  // The fixture's state already has a folder set, so the shell is replaced by one on a fresh
  // state. Since call reads shell_, the helpers below then use the closed project.
  shell_ = std::make_shared<platform::HeadlessShell>(closed);
  // The moves are given complete arguments, so that the missing project is the reason for the
  // refusal and not a missing key.
  for (const auto& [name, args] :
       std::vector<std::pair<std::string, json>>{{"list_findings", json::object()},
                                                 {"get_coverage_cells", json::object()},
                                                 {"list_recent_release_tags", json::object()},
                                                 {"dismiss_finding", {{"id", "A"}, {"reason", "r"}}},
                                                 {"mark_finding_wont_fix", {{"id", "A"}, {"reason", "r"}}},
                                                 {"transition_finding", {{"id", "A"}, {"to", "open"}}}})
    EXPECT_EQ(refusal(name, args), "No repository path set. Open a repository first.") << name;
}

}  // namespace
}  // namespace korvane::commands
