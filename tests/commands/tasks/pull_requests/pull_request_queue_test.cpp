// list_pull_request_queue against the fake gh and real task folders: matching,
// pull requests closed or merged on the host, and no gh run without work.
#include <gtest/gtest.h>

#include <map>

#include "commands/tasks/pull_requests/pull_request_commands.h"
#include "commands/tasks/pull_requests/pull_request_fixture.h"
#include "store/task_store/state_file.h"

namespace korvane::pull_requests::testing {
namespace {

using commands::tasks::list_pull_request_queue;

// Polls list_pull_request_queue and checks both the rows it returns and what it records in the
// tasks. A poll lists the open pull requests once, matches them to waiting tasks by head branch,
// and views by branch name the tasks it could not match. A closed pull request is recorded and its
// task goes on waiting; a merged one completes its task, which then leaves the queue. What one
// poll writes to state.json decides what the next adds, so several tests poll repeatedly against
// the same folders.
constexpr std::string_view kClosedId = "task-closed-01hx2k3mab13";
constexpr std::string_view kNoPrId = "task-no-pr-01hx2k3mab14";
constexpr std::string_view kMergedId = "task-merged-01hx2k3mab15";
constexpr std::string_view kUnlistedOpenId = "task-unlisted-01hx2k3mab17";

using PullRequestQueue = PullRequestTest;

TEST_F(PullRequestQueue, NoWaitingTaskAnswersEmptyWithoutGh) {
  // Held for the whole test: with no gh on PATH an attempt to run it would fail, so the two
  // successful answers below prove that none was made.
  auto no_gh = path_without_gh();
  auto empty_store = list_pull_request_queue(app_, *state_);
  ASSERT_TRUE(empty_store.has_value()) << empty_store.error();
  EXPECT_TRUE(empty_store->empty());

  write_task(base_state("active", "implementation"));
  auto listed = list_pull_request_queue(app_, *state_);
  ASSERT_TRUE(listed.has_value()) << listed.error();
  EXPECT_TRUE(listed->empty());
  EXPECT_TRUE(gh_calls().empty());

  // The same PATH now yields an error, because a waiting task makes the listing necessary.
  write_task(waiting_task());
  auto missing = list_pull_request_queue(app_, *state_);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().starts_with("`gh` not found or failed to execute: ")) << missing.error();
}

// Five tasks, four of them waiting: one listed, one closed, one without a pull request and one
// open but not listed. The active one gets no row.
TEST_F(PullRequestQueue, MatchesListedPullRequestsAndRecordsAClosedOneOnce) {
  write_task(waiting_task());
  write_task(waiting_task(kClosedId, "https://github.com/acme/app/pull/8"));
  write_task(waiting_task(kNoPrId, std::nullopt));
  write_task(waiting_task(kUnlistedOpenId, "https://github.com/acme/app/pull/5"));
  write_task(base_state("active", "review", "task-active-01hx2k3mab16"));
  // Numbers 9 and 10 belong to no task, and 10 has an empty head branch; neither may produce a row
  // or be matched to a task that lacks a pull request.
  answer("pr-list", R"([
    {"number":7,"title":"Not the task's title","headRefName":"feature/)" +
                        std::string(kTaskId) + R"(",
     "baseRefName":"main","mergeable":"MERGEABLE","mergeStateStatus":"BEHIND","reviewDecision":"",
     "url":"https://github.com/acme/app/pull/7","state":"OPEN",
     "statusCheckRollup":[{"conclusion":"success"},{"state":"WAITING"}],"comments":[]},
    {"number":9,"headRefName":"feature/someone-else","state":"OPEN"},
    {"number":10,"headRefName":"","state":"OPEN"}])");
  answer_view(std::string(kClosedId), R"({"state":"CLOSED","url":"https://github.com/acme/app/pull/8"})");
  // open on the host but missing from the listing: unknown, with the host's url
  answer_view(std::string(kUnlistedOpenId), R"({"state":"OPEN","url":"https://github.com/acme/app/pull/6"})");

  // The second poll has to return the same rows and add no events.
  for (int poll = 0; poll < 2; ++poll) {
    auto listed = list_pull_request_queue(app_, *state_);
    ASSERT_TRUE(listed.has_value()) << listed.error();
    ASSERT_EQ(listed->size(), 4u);
    const release::PullRequestQueueEntry& first = (*listed)[0];
    EXPECT_EQ(first.task_id, kTaskId);
    // The title comes from the task, not from the pull request.
    EXPECT_EQ(first.title, "Fix the login");
    EXPECT_EQ(first.pr_number, 7u);
    EXPECT_EQ(first.pr_state, "OPEN");
    // The host's empty reviewDecision is read as no decision.
    EXPECT_EQ(first.review_decision, std::nullopt);
    // Of the two checks, the conclusion "success" counts as passing in lower case too, and the
    // state "WAITING" as pending: 2 = 1 + 1.
    EXPECT_EQ(first.checks_total, 2u);
    EXPECT_EQ(first.checks_passing, 1u);
    EXPECT_EQ(first.checks_pending, 1u);

    std::map<std::string, release::PullRequestQueueEntry> others;
    // Rows after the first are looked up by task ID, so the test does not depend on their order.
    for (std::size_t i = 1; i < listed->size(); ++i) others[(*listed)[i].task_id] = (*listed)[i];
    const auto& closed = others.at(std::string(kClosedId));
    EXPECT_EQ(closed.pr_state, "CLOSED");
    EXPECT_EQ(closed.pr_url, "https://github.com/acme/app/pull/8");
    // The view asks for state, url and headRefName, so a row built from it has no number.
    EXPECT_EQ(closed.pr_number, std::nullopt);
    EXPECT_EQ(closed.head_ref_name, "feature/" + std::string(kClosedId)) << "the task's branch, not a gone one";
    EXPECT_EQ(closed.checks_total, 0u);
    const auto& unknown = others.at(std::string(kNoPrId));
    // No view is scripted for this task, so the host knows no pull request for its branch.
    EXPECT_EQ(unknown.pr_state, "UNKNOWN");
    EXPECT_EQ(unknown.pr_url, std::nullopt);
    EXPECT_EQ(others.at(std::string(kUnlistedOpenId)).pr_state, "UNKNOWN");
    // The host's address, pull/6, wins over pull/5 in the task's events.
    EXPECT_EQ(others.at(std::string(kUnlistedOpenId)).pr_url, "https://github.com/acme/app/pull/6");

    EXPECT_EQ(event_types(kClosedId), (std::vector<std::string>{"pull_request_opened", "pull_request_closed"}));
    EXPECT_EQ(last_event("pull_request_closed", kClosedId)["pr_url"], "https://github.com/acme/app/pull/8");
    // Closing a pull request does not end the wait: the task can still be merged if it is
    // reopened.
    EXPECT_EQ(state(kClosedId).status, "awaiting_merge");
    EXPECT_EQ(event_types(), (std::vector<std::string>{"pull_request_opened"}));
  }

  const std::vector<std::string> calls = gh_calls();
  // Two polls of four calls: one list, then a view for each of the three waiting tasks missing
  // from it. The listed task and the active one cost no view.
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[0],
            "call [pr] [list] [--state] [open] [--limit] [1000] [--json] "
            "[number,title,headRefName,baseRefName,mergeable,mergeStateStatus,statusCheckRollup,reviewDecision,url,"
            "state,comments]");
  // The closed task is viewed again on the second poll although its close is on record, since that
  // is how a later change on the host is noticed.
  EXPECT_EQ(std::count(calls.begin(), calls.end(),
                       "call [pr] [view] [feature/" + std::string(kClosedId) + "] [--json] [state,url,headRefName]"),
            2);
}

// Closed on the host, then reopened there: the first poll records the close,
// the poll that lists it open again records it opened once more, and polls
// after that add nothing. A close that follows is recorded anew.
TEST_F(PullRequestQueue, APullRequestReopenedOnTheHostCarriesItsTaskAgain) {
  write_task(waiting_task());
  const std::string listed = R"([{"number":7,"headRefName":"feature/)" + std::string(kTaskId) +
                             R"(","url":"https://github.com/acme/app/pull/7","state":"OPEN"}])";
  const std::string closed = R"({"state":"CLOSED","url":"https://github.com/acme/app/pull/7"})";
  struct Poll {
    const char* name;
    bool open_on_host;
    // The whole event history after the poll, not just what that poll added.
    std::vector<std::string> events;
  };
  const Poll polls[] = {
      {"closed", false, {"pull_request_opened", "pull_request_closed"}},
      {"reopened", true, {"pull_request_opened", "pull_request_closed", "pull_request_opened"}},
      {"still open", true, {"pull_request_opened", "pull_request_closed", "pull_request_opened"}},
      {"closed again",
       false,
       {"pull_request_opened", "pull_request_closed", "pull_request_opened", "pull_request_closed"}},
  };
  for (const Poll& poll : polls) {
    SCOPED_TRACE(poll.name);
    answer("pr-list", poll.open_on_host ? listed : "[]");
    // Scripted in the open rounds as well, where the listing takes precedence: the row says OPEN
    // although a view would say CLOSED.
    answer_view(std::string(kTaskId), closed);
    auto rows = list_pull_request_queue(app_, *state_);
    ASSERT_TRUE(rows.has_value()) << rows.error();
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_EQ((*rows)[0].pr_state, poll.open_on_host ? "OPEN" : "CLOSED");
    EXPECT_EQ(event_types(), poll.events);
    EXPECT_EQ(state().status, "awaiting_merge");
  }
  EXPECT_EQ(last_event("pull_request_opened")["url"], "https://github.com/acme/app/pull/7");
  // The listing above has no baseRefName, so this "main" does not come from the host's row.
  EXPECT_EQ(last_event("pull_request_opened")["base_branch"], "main");
}

// The merge took place on the host, so the poll does what merge_pull_request would do after its
// own merge: record it, complete the task and remove the worktree.
TEST_F(PullRequestQueue, CompletesATaskMergedOnTheHost) {
  records::StateJson task = waiting_task(kMergedId);
  add_worktree(task);
  write_task(task);
  answer("pr-list", "[]");
  const std::string merged = R"({"state":"MERGED","url":"https://github.com/acme/app/pull/7","headRefName":"feature/)" +
                             std::string(kMergedId) + "\"}";
  // Two replies are needed: the view by branch finds the merge, then the view of the recorded pull
  // request confirms it before the worktree is removed.
  answer_view(std::string(kMergedId), merged);
  answer("pr-view-7", merged);

  auto listed = list_pull_request_queue(app_, *state_);
  ASSERT_TRUE(listed.has_value()) << listed.error();
  EXPECT_TRUE(listed->empty());
  EXPECT_EQ(state(kMergedId).status, "completed");
  const std::vector<std::string> types = event_types(kMergedId);
  EXPECT_EQ(std::count(types.begin(), types.end(), "pull_request_merged"), 1);
  EXPECT_EQ(types.back(), "task_completed");
  EXPECT_FALSE(fs::exists(worktree_dir(kMergedId)));
  EXPECT_EQ(telemetry_->of("task.completed").size(), 1u);

  // The completed task no longer waits, so the next poll has nothing to ask and the number of gh
  // calls stays the same.
  const std::size_t calls = gh_calls().size();
  auto again = list_pull_request_queue(app_, *state_);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_TRUE(again->empty());
  EXPECT_EQ(gh_calls().size(), calls);
}

// The view by branch reports a merge in all three cases, but the recorded pull request does not
// bear it out. The worktree, the branch and the recorded path then stay, and the event's detail
// says which check failed.
TEST_F(PullRequestQueue, AMergeOfAnotherBranchOrNotConfirmedKeepsTheWorktree) {
  struct Case {
    const char* name;
    std::optional<std::string> recorded_view;  // the task's recorded pull request #7; none: unknown to the host
    std::string detail;
  };
  const std::string url = "https://github.com/acme/app/pull/7";
  const Case cases[] = {
      {"another head branch", R"({"state":"MERGED","headRefName":"feature/someone-else"})",
       "pull request " + url + " merged the branch 'feature/someone-else', not 'feature/" + std::string(kMergedId) +
           "'"},
      {"not merged", R"({"state":"CLOSED","headRefName":"feature/)" + std::string(kMergedId) + "\"}",
       "the host reports pull request " + url + " as 'CLOSED', not merged"},
      {"unknown to the host", std::nullopt, "the host has no pull request " + url},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the earlier replies; otherwise "unknown to the host", which scripts no view of #7,
    // would get the CLOSED reply of the case before.
    fs::remove_all(gh_dir_);
    fs::create_directories(gh_dir_);
    // The case before left its worktree in place, and add_worktree has to create it again. The
    // worktree goes first, as git refuses to delete a branch that is checked out in one.
    if (fs::exists(worktree_dir(kMergedId))) {
      git({"worktree", "remove", "--force", worktree_dir(kMergedId).string()});
      git({"branch", "-D", "feature/" + std::string(kMergedId)});
    }
    records::StateJson task = waiting_task(kMergedId);
    add_worktree(task);
    write_task(task);
    answer("pr-list", "[]");
    // The branch's newest pull request is merged, but the recorded one is not confirmed.
    answer_view(std::string(kMergedId), R"({"state":"MERGED","url":")" + url + "\"}");
    if (c.recorded_view) answer("pr-view-7", *c.recorded_view);

    auto listed = list_pull_request_queue(app_, *state_);
    ASSERT_TRUE(listed.has_value()) << listed.error();
    EXPECT_TRUE(fs::is_directory(worktree_dir(kMergedId)));
    EXPECT_TRUE(branch_exists("feature/" + std::string(kMergedId)));
    const nlohmann::json kept = last_event("worktree_removed", kMergedId);
    EXPECT_EQ(kept["outcome"], "not_removed");
    EXPECT_EQ(kept["detail"], c.detail);
    // The path must stay on record, because the folder it names is still there.
    EXPECT_EQ(state(kMergedId).worktree_path, task.worktree_path);
  }
}

// A failure of gh fails the whole poll instead of giving an empty or partial list, which could
// pass for "nothing is waiting".
TEST_F(PullRequestQueue, ReportsTheHostsFailures) {
  write_task(waiting_task());
  struct Case {
    std::string key, out;
    int exit_code;
    std::string err, expected_start;
  };
  // The second reply is valid JSON but an object where a list is expected, and it gets the same
  // message as text that does not parse.
  const Case cases[] = {
      {"pr-list", "not json", 0, "", "`gh pr list` returned unparseable JSON: "},
      {"pr-list", "{\"a\":1}", 0, "", "`gh pr list` returned unparseable JSON: "},
      {"pr-list", "", 4, "  gh auth login required \n", "`gh` failed (exit "},
  };
  for (const Case& c : cases) {
    answer(c.key, c.out, c.exit_code, c.err);
    auto listed = list_pull_request_queue(app_, *state_);
    ASSERT_FALSE(listed.has_value()) << c.out;
    EXPECT_TRUE(listed.error().starts_with(c.expected_start)) << listed.error();
    if (!c.err.empty()) {
      // gh's error text is trimmed: the spaces and the line break around it are gone from the
      // message.
      EXPECT_TRUE(listed.error().ends_with("): gh auth login required")) << listed.error();
    }
  }

  // Also puts the exit code back to 0 after the failing case, so that the poll gets as far as the
  // view.
  answer("pr-list", "[]");
  answer_view(std::string(kTaskId), "{oops");
  // One unreadable view is enough to fail the poll; the task does not become an UNKNOWN row.
  auto bad_view = list_pull_request_queue(app_, *state_);
  ASSERT_FALSE(bad_view.has_value());
  EXPECT_TRUE(bad_view.error().starts_with("`gh pr view` returned unparseable JSON: ")) << bad_view.error();
  EXPECT_EQ(state().status, "awaiting_merge");
}

TEST_F(PullRequestQueue, NeverFollowsAStateIdOutOfTheStore) {
  // A synced state.json names a folder outside the store that holds a state.
  write_task(waiting_task());
  records::StateJson forged = waiting_task();
  // From .korvane/tasks this ID leads two levels up, to "escaped" in the repository root, which is
  // the folder filled below.
  forged.id = "../../escaped";
  // Written straight into the valid task's folder, so that the folder name and the ID inside the
  // file differ.
  write_text(folder() / "state.json", records::serialize_state_json(forged));
  const fs::path outside = repo_ / "escaped";
  write_text(outside / "state.json", records::serialize_state_json(waiting_task("escaped")));
  const std::string before = read_text(outside / "state.json");
  answer("pr-list", "[]");
  // The branch "feature/../../escaped" with its slashes flattened. The CLOSED reply gives the
  // queue a close to record, which is what could reach the outside file.
  write_text(gh_dir_ / "pr-view-feature_.._.._escaped.out", R"({"state":"CLOSED"})");

  auto listed = list_pull_request_queue(app_, *state_);
  ASSERT_TRUE(listed.has_value()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  // The row is still reported; just the recording must not follow the ID.
  EXPECT_EQ((*listed)[0].pr_state, "CLOSED");
  EXPECT_EQ(read_text(outside / "state.json"), before);
}

// A synced state.json names another task whose folder is a symbolic link: the
// queue never records anything through it.
TEST_F(PullRequestQueue, NeverWritesThroughALinkedTaskFolder) {
  // A well-formed ID without path parts, so here it is the link alone that leads out of the store.
  const std::string linked = "task-linked-01hx2k3mab19";
  records::StateJson forged = waiting_task();
  forged.id = linked;
  write_task(waiting_task());
  write_text(folder() / "state.json", records::serialize_state_json(forged));
  const fs::path victim = root_ / "victim";
  // A complete waiting state under the linked ID, so that the file's content gives no reason to
  // skip the recording.
  write_text(victim / "state.json", records::serialize_state_json(waiting_task(linked)));
  fs::create_directory_symlink(victim, repo_ / ".korvane/tasks" / linked);
  const std::string before = read_text(victim / "state.json");
  answer("pr-list", "[]");
  answer_view(linked, R"({"state":"CLOSED"})");

  auto listed = list_pull_request_queue(app_, *state_);
  ASSERT_TRUE(listed.has_value()) << listed.error();
  // A close recorded through the link would have added an event to this file.
  EXPECT_EQ(read_text(victim / "state.json"), before);
}

}  // namespace
}  // namespace korvane::pull_requests::testing
