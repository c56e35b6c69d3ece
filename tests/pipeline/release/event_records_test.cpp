// The pure pieces of the release: event-log queries, merge reports and
// statistics, the merged-files line, gh output and the Fix-now text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pipeline/release/gh_cli.h"
#include "pipeline/release/merge_outcome.h"
#include "pipeline/release/pull_request_queue.h"
#include "store/task_store/task_event_queries.h"

namespace korvane::release {
namespace {

// Without a timestamp the key is left out altogether rather than set to null, so a test can build
// an event that has no time.
nlohmann::json event(std::string type, std::optional<std::string> timestamp = std::nullopt) {
  nlohmann::json e = {{"type", type}};
  if (timestamp) e["timestamp"] = *timestamp;
  return e;
}

// Events stand in log order, oldest first. The other fields keep their defaults, so a query can
// draw its answer from the events alone.
records::StateJson with_events(std::vector<nlohmann::json> events) {
  records::StateJson state;
  state.events = std::move(events);
  return state;
}

// A loop-back answers a failure when it is not earlier than it, so the same second counts. An
// event without a timestamp cannot be placed in time: in the last row the untimed conflict is
// skipped, the 08:00 failure becomes the newest, and the 09:00 loop-back answers it.
TEST(MergeFailureLoopBack, OnlyTheNewestTimedFailureCounts) {
  struct Case {
    const char* name;
    std::vector<nlohmann::json> events;
    bool recorded;
  };
  const std::vector<Case> cases = {
      {"empty", {}, false},
      {"same second",
       {event("worktree_merge_failed", "2026-01-01T10:00:00Z"), event("stage_looped_back", "2026-01-01T10:00:00Z")},
       true},
      {"loop-back before",
       {event("stage_looped_back", "2026-01-01T09:00:00Z"), event("worktree_merge_conflict", "2026-01-01T10:00:00Z")},
       false},
      {"older failure answered, newer not",
       {event("worktree_merge_failed", "2026-01-01T08:00:00Z"), event("stage_looped_back", "2026-01-01T09:00:00Z"),
        event("worktree_merge_conflict", "2026-01-01T10:00:00Z")},
       false},
      {"untimed newest is passed over",
       {event("worktree_merge_failed", "2026-01-01T08:00:00Z"), event("stage_looped_back", "2026-01-01T09:00:00Z"),
        event("worktree_merge_conflict")},
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(merge_failure_loop_back_recorded(with_events(c.events)), c.recorded) << c.name;
  }
}

TEST(TaskEventQueries, LatestPullRequestUrlLooksAtTheNewestOpenedEventOnly) {
  nlohmann::json old_opened = {{"type", "pull_request_opened"}, {"url", "https://x/pull/1"}};
  // A later close does not hide the URL: the query looks at opened events and passes over other
  // types.
  EXPECT_EQ(latest_pull_request_url(with_events({old_opened, event("pull_request_closed")})), "https://x/pull/1");
  // The newest opened event has no URL here. The answer is then empty, with no step back to the
  // older event that has one.
  EXPECT_EQ(latest_pull_request_url(with_events({old_opened, event("pull_request_opened")})), std::nullopt);
  EXPECT_EQ(latest_pull_request_url(with_events({})), std::nullopt);
}

// The modes "start" and "resume" give false and "autonomous" gives true. A log with no scope start
// also gives true, so the empty case must not be taken for a first run.
TEST(TaskEventQueries, TheNewestScopeStartDecidesTheWording) {
  auto start = [](std::string stage, std::string mode) {
    return nlohmann::json{{"type", "stage_agent_started"}, {"stage", stage}, {"mode", mode}};
  };
  EXPECT_TRUE(scope_mode_is_not_initial({}));
  EXPECT_FALSE(scope_mode_is_not_initial({start("scope", "start")}));
  EXPECT_TRUE(scope_mode_is_not_initial({start("scope", "start"), start("scope", "autonomous")}));
  // The newest scope start is "resume". The "autonomous" start after it belongs to design, so it
  // must not change the answer.
  EXPECT_FALSE(
      scope_mode_is_not_initial({start("scope", "start"), start("scope", "resume"), start("design", "autonomous")}));
}

TEST(MergeReport, ConflictedPathsComeFromTheBlockAndTheConflictLines) {
  struct Case {
    std::string report;
    std::vector<std::string> paths;
  };
  // The first row names a.txt in both sources and expects it once. In the second the path is what
  // follows the last " in ", so "x in y in z" gives z. In the third the blank line under the
  // heading is skipped, but the unindented x ends the block, so b.txt is not taken.
  const std::vector<Case> cases = {
      {"CONFLICT (content): Merge conflict in a.txt\nConflicted paths:\n  a.txt\n  b.txt\n", {"a.txt", "b.txt"}},
      {"CONFLICT (rename/delete): x in y in z\n", {"z"}},
      {"Conflicted paths:\n\n  a.txt\nx\n  b.txt\n", {"a.txt"}},
      {"Automatic merge failed", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(conflicted_paths_from_report(c.report), c.paths) << c.report;
}

TEST(MergeReport, ShortStatisticsAreReadPartByPart) {
  struct Case {
    const char* output;
    std::uint32_t files, added, removed;
  };
  // Git leaves out a part that is zero, so each figure is found on its own and stays 0 when
  // absent. Reading by position would take the 4 deletions of the second row for insertions. Text
  // without a number gives zeros, not an error.
  const Case cases[] = {
      {" 3 files changed, 10 insertions(+), 2 deletions(-)", 3, 10, 2},
      {" 1 file changed, 4 deletions(-)", 1, 0, 4},
      {"", 0, 0, 0},
      {"many files changed", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const MergeStatistics stats = parse_shortstat(c.output);
    EXPECT_EQ(stats.files_changed, c.files) << c.output;
    EXPECT_EQ(stats.lines_added, c.added) << c.output;
    EXPECT_EQ(stats.lines_removed, c.removed) << c.output;
  }
}

TEST(MergeReport, MergedFilesLineTagsAndCaps) {
  // One path such as src/app.ts is enough for the hmr-trigger tag, whatever else was merged.
  EXPECT_EQ(merged_files_line({"src/app.ts", "README.md"}, "main", "t-1"),
            "[complete_task] [hmr-trigger] merged 2 file(s) into main for t-1: src/app.ts, README.md");
  // A src folder further down the path does not earn the tag here.
  EXPECT_EQ(merged_files_line({"docs/src/x.md"}, "main", "t-1"),
            "[complete_task] [no-hmr] merged 1 file(s) into main for t-1: docs/src/x.md");
  // Five names are the most that are written out. Five files therefore show no remainder, while
  // seven show five names and 7 - 5 = 2 more; the count in front remains the full one.
  EXPECT_EQ(merged_files_line({"a", "b", "c", "d", "e"}, "dev", "t"),
            "[complete_task] [no-hmr] merged 5 file(s) into dev for t: a, b, c, d, e");
  EXPECT_EQ(merged_files_line({"a", "b", "c", "d", "e", "f", "g"}, "dev", "t"),
            "[complete_task] [no-hmr] merged 7 file(s) into dev for t: a, b, c, d, e, ... (+2 more)");
}

TEST(MergeOutcome, FailuresAndConflictsGiveOneEventAndABlock) {
  // One state goes through all three calls, so the events pile up in it and their order can be
  // checked at the end.
  records::StateJson state;
  auto failed = record_merge_outcome("/nonexistent", "t-1", "main", "2026-01-01T00:00:00Z", state,
                                     MergeAttempt(fail("Failed to invoke git merge-tree: gone")), {});
  ASSERT_TRUE(failed);
  // The whole object is compared: a failed merge has no conflicted files, and paths must then be
  // an empty array, not null or absent.
  EXPECT_EQ(release_block_to_json(*failed), nlohmann::json({{"taskId", "t-1"},
                                                            {"reason", "merge_failed"},
                                                            {"detail", "Failed to invoke git merge-tree: gone"},
                                                            {"paths", nlohmann::json::array()}}));
  auto conflict = record_merge_outcome("/nonexistent", "t-1", "main", "2026-01-01T00:00:01Z", state,
                                       MergeAttempt(worktree::MergeConflict{"Conflicted paths:\n  a.txt"}), {});
  ASSERT_TRUE(conflict);
  // The paths are read out of the conflict report itself, here from the indented line below its
  // heading.
  EXPECT_EQ(conflict->paths, std::vector<std::string>{"a.txt"});
  // A branch with nothing to merge does not hold up the release: no block comes back, yet an event
  // is still logged.
  auto nothing = record_merge_outcome("/nonexistent", "t-1", "main", "2026-01-01T00:00:02Z", state,
                                      MergeAttempt(worktree::MergeNothingToMerge{}), {});
  EXPECT_FALSE(nothing);
  // Three calls, three events: each outcome adds exactly one, also when no block is returned.
  ASSERT_EQ(state.events.size(), 3u);
  EXPECT_EQ(state.events[0]["type"], "worktree_merge_failed");
  EXPECT_EQ(state.events[0]["error"], "Failed to invoke git merge-tree: gone");
  EXPECT_EQ(state.events[1]["type"], "worktree_merge_conflict");
  EXPECT_EQ(state.events[1]["paths"], nlohmann::json::array({"a.txt"}));
  // Comparing the whole event shows that the note takes the place of any merge statistics.
  EXPECT_EQ(state.events[2], nlohmann::json({{"type", "worktree_merged"},
                                             {"timestamp", "2026-01-01T00:00:02Z"},
                                             {"base_branch", "main"},
                                             {"note", "nothing_to_merge"}}));
}

TEST(GhOutput, PullRequestListIsReadAgainstTheLogin) {
  // The second entry has no URL and is dropped, since nothing could be recorded for it. The last
  // has an author without a login; it is kept, but counts as somebody else's.
  const std::string listed =
      R"([{"url":"https://x/pull/1","author":{"login":"other"}},{"author":{"login":"me"}},)"
      R"({"url":"https://x/pull/2","author":{"login":"me"}},{"url":"https://x/pull/3","author":{}}])";
  auto mine = parse_head_pull_requests(listed, "me");
  ASSERT_TRUE(mine.has_value());
  EXPECT_EQ(*mine, (std::vector<HeadPullRequest>{
                       {"https://x/pull/1", false}, {"https://x/pull/2", true}, {"https://x/pull/3", false}}));
  // With an unknown login nothing may count as ours. The entry whose author has no login is the
  // trap: read as an empty string, it would equal the empty login asked for.
  auto anonymous = parse_head_pull_requests(listed, "");
  ASSERT_TRUE(anonymous.has_value());
  for (const HeadPullRequest& pr : *anonymous) EXPECT_FALSE(pr.authored_by_me);
  auto broken = parse_head_pull_requests("not json", "me");
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().starts_with("`gh pr list` returned unparseable JSON: "));
}

TEST(GhOutput, CreateAnswersTheLastNonBlankLine) {
  // The text above the URL and the empty line below it are both ignored.
  EXPECT_EQ(last_nonblank_line("Creating pull request\r\nhttps://x/pull/9\n\n"), "https://x/pull/9");
  // A line of spaces counts as blank. When nothing is left the answer is an empty string, so the
  // caller has to check for it.
  EXPECT_EQ(last_nonblank_line(" \n\n"), "");
  EXPECT_EQ(last_nonblank_line(""), "");
}

TEST(PullRequestQueue, RowsSummariseChecksAndComments) {
  const AwaitingMergeTask task{"t-1", "Login form", "feature/t-1", std::nullopt};
  // The rollup mixes the shapes a check can take: an empty conclusion with a running status, a
  // lower-case state, a failing conclusion, and an entry that is no object.
  const nlohmann::json pr = nlohmann::json::parse(R"({
    "number": 7, "url": "https://x/pull/7", "headRefName": "feature/t-1", "baseRefName": "main",
    "mergeable": "MERGEABLE", "mergeStateStatus": "", "reviewDecision": "",
    "statusCheckRollup": [{"conclusion": "", "status": "IN_PROGRESS"}, {"state": "success"},
                          {"conclusion": "timed_out"}, 3],
    "comments": [{"author": {"login": "a"}, "body": "first"},
                 {"author": {"login": "b"}, "createdAt": "2026-01-02T00:00:00Z", "body": "second"}]})");
  const PullRequestQueueEntry entry = pull_request_queue_entry(task, pr);
  EXPECT_EQ(entry.pr_number, 7u);
  // The JSON has no state field, so OPEN is supplied by the function.
  EXPECT_EQ(entry.pr_state, "OPEN");
  // Empty strings become empty optionals, so a reader need not tell "" from absent.
  EXPECT_FALSE(entry.merge_state_status);
  EXPECT_FALSE(entry.review_decision);
  // Total, passing, failing, pending: "success" passes, "timed_out" fails, and both the running
  // check and the stray 3 count as pending, so 1 + 1 + 2 = 4 and no entry is lost.
  EXPECT_EQ(std::vector<std::uint32_t>(
                {entry.checks_total, entry.checks_passing, entry.checks_failing, entry.checks_pending}),
            std::vector<std::uint32_t>({4, 1, 1, 2}));
  EXPECT_EQ(entry.comment_count, 2u);
  // The last comment is the last one in the array; the first has no createdAt and is still
  // counted.
  EXPECT_EQ(entry.last_comment_author, "b");
  EXPECT_EQ(entry.last_comment_body, "second");
  // A negative number or a string leaves the field empty instead of being wrapped or converted.
  for (const char* number : {R"({"number": -1})", R"({"number": "7"})"}) {
    EXPECT_FALSE(pull_request_queue_entry(task, nlohmann::json::parse(number)).pr_number) << number;
  }
  // Compared as text, so the order of the keys counts too. Unknown values are written as null and
  // the counters as 0; no key is left out.
  EXPECT_EQ(
      serialize_pull_request_queue_entry(placeholder_queue_entry(task, "CLOSED", "https://x/pull/7")),
      R"({"taskId":"t-1","title":"Login form","prNumber":null,"prUrl":"https://x/pull/7","prState":"CLOSED",)"
      R"("headRefName":"feature/t-1","baseRefName":null,"mergeable":null,"mergeStateStatus":null,"reviewDecision":null,)"
      R"("checks":{"total":0,"passing":0,"failing":0,"pending":0},)"
      R"("comments":{"count":0,"lastAuthor":null,"lastAt":null,"lastBody":null}})");
}

TEST(PullRequestQueue, UnlistedPullRequestsAreClassifiedIgnoringCase) {
  EXPECT_TRUE(std::holds_alternative<UnlistedMerged>(classify_unlisted_pull_request("Merged", "u")));
  EXPECT_EQ(std::get<UnlistedClosed>(classify_unlisted_pull_request("closed", "u")).url, "u");
  // An open pull request that is missing from the list is not called merged or closed: it is
  // unknown, as is one without any state.
  EXPECT_TRUE(std::holds_alternative<UnlistedUnknown>(classify_unlisted_pull_request("OPEN", "u")));
  EXPECT_TRUE(std::holds_alternative<UnlistedUnknown>(classify_unlisted_pull_request(std::nullopt, std::nullopt)));
}

TEST(FixNow, InstructionNamesTheBaseTheBranchAndTheFiles) {
  EXPECT_EQ(fix_now_instruction("t-1", "main", {"a.txt", "b.txt"}),
            "Base advanced. Fetch origin/main, merge it into feature/t-1, resolve conflicts in a.txt, b.txt, run the "
            "fast checks, commit, and re-push.");
  // With no known files the sentence changes its wording, so that it does not leave a gap where
  // the names would stand.
  EXPECT_EQ(fix_now_instruction("t-1", "main", {}),
            "Base advanced. Fetch origin/main, merge it into feature/t-1, resolve any conflicts that arise, run the "
            "fast checks, commit, and re-push.");
}

}  // namespace
}  // namespace korvane::release
