// Pull-request records on real task folders, the resolver against an in-memory
// PullRequestCli, the gh runner against a stand-in program, and the queue's
// collection of waiting tasks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "pipeline/release/gh_cli.h"
#include "pipeline/release/pull_request_queue.h"
#include "pipeline/release/pull_request_records.h"
#include "pipeline/release/pull_request_resolver.h"
#include "store/task_store/state_file.h"
#include "store/task_store/task_event_queries.h"
#include "git/worktree/git_fixture.h"

namespace korvane::release {
namespace {

namespace fs = std::filesystem;
using worktree::testing::read_text;
using worktree::testing::ScopedEnv;
using worktree::testing::write_text;

class PullRequestRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-release-XXXXXX").string();
    // mkdtemp replaces the X's in place and creates the folder, so it needs the writable buffer of
    // a non-const string; pattern holds the real name afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The resolved path has no symbolic link in it, so the links a test meets are those it makes
    // itself.
    root_ = fs::canonical(pattern);
    tasks_ = root_ / ".korvane/tasks";
  }
  // remove_all deletes a symbolic link itself and does not follow it, so the linked folders made
  // by one of the tests are no trouble here.
  void TearDown() override { fs::remove_all(root_); }

  // Writes state.json and nothing else: a test that needs task.md writes it itself. Calling it
  // again with the same id replaces the earlier state, which the looped cases below rely on to
  // start afresh.
  records::StateJson task(std::string id, std::string status, std::vector<nlohmann::json> events = {}) {
    records::StateJson state;
    state.id = id;
    state.status = status;
    state.stage = "release";
    state.created_at = state.updated_at = "2026-01-01T00:00:00Z";
    state.events = std::move(events);
    write_text(tasks_ / id / "state.json", records::serialize_state_json(state));
    return state;
  }
  // Disk and memory start out equal. A test that then changes the StateEdit creates a difference
  // that the code under test has to handle.
  task_store::StateEdit edit(std::string id, std::string status, std::vector<nlohmann::json> events = {}) {
    return task_store::edit_of(task(std::move(id), std::move(status), std::move(events)));
  }
  // Reads the file anew at each call, so it never shows a stale state. The result is dereferenced
  // unchecked: the task must have been written first.
  records::StateJson on_disk(const std::string& id) { return *task_store::read_state_json(tasks_ / id); }

  fs::path root_;
  fs::path tasks_;
};

// All these events carry the same timestamp, so of two in one log the later position makes the
// newer one.
nlohmann::json opened(std::string url) {
  return {{"type", "pull_request_opened"}, {"url", url}, {"timestamp", "2026-01-01T01:00:00Z"}};
}

TEST_F(PullRequestRecords, ClosedIsRecordedOnceAndWithoutAnInventedUrl) {
  task_store::StateEdit state = edit("t-1", "awaiting_merge", {opened("https://x/pull/1")});
  // No URL is passed, so it is taken from the opened event in the log.
  EXPECT_EQ(record_pr_closed(tasks_ / "t-1", state, std::nullopt), Result<bool>(true));
  // The same call again answers false and adds nothing: the close is already in the log. False
  // means "nothing recorded", not an error.
  EXPECT_EQ(record_pr_closed(tasks_ / "t-1", state, std::nullopt), Result<bool>(false));
  ASSERT_EQ(on_disk("t-1").events.size(), 2u);
  EXPECT_EQ(on_disk("t-1").events[1]["pr_url"], "https://x/pull/1");
  // Recording the close leaves the status alone; the task goes on waiting.
  EXPECT_EQ(on_disk("t-1").status, "awaiting_merge");

  task_store::StateEdit bare = edit("t-2", "awaiting_merge");
  EXPECT_EQ(record_pr_closed(tasks_ / "t-2", bare, std::nullopt), Result<bool>(true));
  // With neither an argument nor an opened event the key is absent, so a reader cannot mistake a
  // made-up value for a URL.
  EXPECT_FALSE(on_disk("t-2").events[0].contains("pr_url"));

  task_store::StateEdit active = edit("t-3", "active");
  // A task that is not waiting gets no close event, even when a URL is given.
  EXPECT_EQ(record_pr_closed(tasks_ / "t-3", active, "https://x/pull/3"), Result<bool>(false));
  EXPECT_TRUE(on_disk("t-3").events.empty());
}

TEST_F(PullRequestRecords, AwaitingMergeIsMarkedOnce) {
  task_store::StateEdit state = edit("t-1", "active", {opened("https://x/pull/5")});
  // Marking also rewrites the status in the front matter of task.md, so the test needs a document
  // with the old one.
  write_text(
      tasks_ / "t-1/task.md",
      "---\nkorvane:\n  id: t-1\n  status: active\n  stage: release\n  phase: 0\n  total_phases: 0\n---\n\n# T\n");
  ASSERT_TRUE(mark_awaiting_merge(tasks_ / "t-1", state).has_value());
  // Kept as raw text, so the second call can be shown to change no byte, updated_at included.
  const std::string written = read_text(tasks_ / "t-1/state.json");
  // The event's timestamp must equal the state's updated_at, so both come from one reading of the
  // clock. The actor is written as null, not left out.
  EXPECT_EQ(on_disk("t-1").events.back(), nlohmann::json({{"type", "task_awaiting_merge"},
                                                          {"timestamp", state.state.updated_at},
                                                          {"actor", nullptr},
                                                          {"pr_url", "https://x/pull/5"}}));
  EXPECT_NE(read_text(tasks_ / "t-1/task.md").find("status: awaiting_merge"), std::string::npos);
  ASSERT_TRUE(mark_awaiting_merge(tasks_ / "t-1", state).has_value());
  EXPECT_EQ(read_text(tasks_ / "t-1/state.json"), written);
}

TEST_F(PullRequestRecords, MergeOfATaskNotWaitingIsRefused) {
  task_store::StateEdit state = edit("t-1", "active");
  // The status is checked before anything is written: the error names the status found and the one
  // expected, and the log stays empty.
  auto merged = record_pr_merge(root_, tasks_ / "t-1", "t-1", state, nullptr);
  ASSERT_FALSE(merged.has_value());
  EXPECT_EQ(merged.error(), "Cannot record PR merge: task status is 'active', expected 'awaiting_merge'");
  EXPECT_TRUE(on_disk("t-1").events.empty());
}

TEST_F(PullRequestRecords, NotYetOpenedNeedsABaseThePullRequestModeAndNoPullRequest) {
  const std::string pr_config = "korvane:\n  version: '1'\n  defaults:\n    completion_mode: pull_request\n";
  // The one state is changed step by step from here on, so each expectation differs from the one
  // before by a single condition.
  records::StateJson state = task("t-1", "active", {{{"type", "pull_request_closed"}}});
  EXPECT_FALSE(pull_request_not_yet_opened(root_, state));  // no worktree base branch
  state.worktree_base_branch = "main";
  EXPECT_FALSE(pull_request_not_yet_opened(root_, state));  // merge mode by default
  // The answer changes with the file alone, so the configuration is read again at each call and
  // not remembered.
  write_text(root_ / ".korvane/config.yaml", pr_config);
  EXPECT_TRUE(pull_request_not_yet_opened(root_, state));  // a closed event alone is no pull request
  state.events.push_back(opened("https://x/pull/1"));
  EXPECT_FALSE(pull_request_not_yet_opened(root_, state));
  // Closed without a merge after it was opened: it carries the task no longer.
  state.events.push_back({{"type", "pull_request_closed"}, {"pr_url", "https://x/pull/1"}});
  EXPECT_TRUE(pull_request_not_yet_opened(root_, state));
  // A new opened event after the close counts again: what matters is how the log ends, not whether
  // a close occurs in it.
  state.events.push_back(opened("https://x/pull/2"));
  EXPECT_FALSE(pull_request_not_yet_opened(root_, state));
  // The mode is compared with its case, so "Pull_request" does not select the pull-request mode.
  write_text(root_ / ".korvane/config.yaml",
             "korvane:\n  version: '1'\n  defaults:\n    completion_mode: Pull_request\n");
  // With the events gone no open pull request can explain the false; only the mode is left as the
  // reason.
  state.events.clear();
  EXPECT_FALSE(pull_request_not_yet_opened(root_, state));
}

TEST_F(PullRequestRecords, WaitingTasksAreCollectedWithTitleBranchAndNewestUrl) {
  // No task has been written yet, so the tasks folder does not exist. That gives an empty list,
  // not an error.
  EXPECT_TRUE(collect_awaiting_merge_tasks(tasks_).empty());
  task("t-1", "awaiting_merge", {opened("https://x/pull/1"), opened("https://x/pull/2")});
  // The title is the level-one heading, although a level-two heading stands before it.
  write_text(tasks_ / "t-1/task.md",
             "---\nkorvane:\n  id: t-1\n  status: awaiting_merge\n  stage: release\n  phase: 0\n  total_phases: "
             "0\n---\n\n## Story Brief\n# Login form\n");
  // Without a task.md the id serves as the title, and without an opened event the URL stays empty.
  task("t-2", "awaiting_merge");
  task("t-3", "completed");
  // A folder whose state cannot be parsed is passed over and does not spoil the list for the
  // others.
  write_text(tasks_ / "t-4/state.json", "{ broken");
  std::vector<AwaitingMergeTask> waiting = collect_awaiting_merge_tasks(tasks_);
  // Sorted first, so that the test does not depend on the order in which the folders are found.
  std::sort(waiting.begin(), waiting.end(), [](auto& a, auto& b) { return a.task_id < b.task_id; });
  EXPECT_EQ(waiting, (std::vector<AwaitingMergeTask>{{"t-1", "Login form", "feature/t-1", "https://x/pull/2"},
                                                     {"t-2", "t-2", "feature/t-2", std::nullopt}}));
}

// A task folder or task.md that is a symbolic link is never read through:
// the title falls back, and the queue leaves a linked folder out.
TEST_F(PullRequestRecords, LinkedTaskFilesAreNeverReadThrough) {
  // The type "bug" is there for the title: read properly, this document gives "Bug: Elsewhere",
  // which cannot be confused with the fallback.
  const std::string document =
      "---\nkorvane:\n  id: t-1\n  type: bug\n  status: awaiting_merge\n  stage: release\n  phase: 0\n  total_phases: "
      "0\n"
      "---\n\n# Elsewhere\n";
  write_text(root_ / "victim/task.md", document);
  task("t-1", "awaiting_merge");
  // Here only the document is a link; the task folder and its state.json are real.
  fs::create_symlink(root_ / "victim/task.md", tasks_ / "t-1/task.md");
  EXPECT_EQ(task_title_with_type_prefix(root_, "t-1", "fallback"), "fallback");

  // The linked folder holds a complete waiting task, so being a link is the one reason left for
  // the queue to omit it.
  records::StateJson victim_state;
  victim_state.id = "t-2";
  victim_state.status = "awaiting_merge";
  victim_state.stage = "release";
  victim_state.created_at = victim_state.updated_at = "2026-01-01T00:00:00Z";
  write_text(root_ / "victim/state.json", records::serialize_state_json(victim_state));
  fs::create_directory_symlink(root_ / "victim", tasks_ / "t-2");
  EXPECT_EQ(task_title_with_type_prefix(root_, "t-2", "fallback"), "fallback");

  // The first task is missing too, although its folder is a real one: a linked task.md is enough
  // to keep a task out of the queue.
  EXPECT_TRUE(collect_awaiting_merge_tasks(tasks_).empty());
  EXPECT_EQ(read_text(root_ / "victim/task.md"), document);

  // The same document in the task's own folder is read.
  fs::remove(tasks_ / "t-1/task.md");
  write_text(tasks_ / "t-1/task.md", document);
  EXPECT_EQ(task_title_with_type_prefix(root_, "t-1", "fallback"), "Bug: Elsewhere");
}

// Answers from memory and records what it was asked.
class MemoryCli : public PullRequestCli {
 public:
  Result<std::vector<HeadPullRequest>> list_pull_requests_for_head(std::string_view) override {
    // A listing error is looked at first, so setting it outweighs whatever is in listed.
    if (list_error) return fail(*list_error);
    return listed;
  }
  Result<std::string> create_pull_request(std::string_view head, const std::optional<std::string>& base,
                                          std::string_view title, std::string_view) override {
    created.push_back(std::string(head) + "|" + base.value_or("<none>") + "|" + std::string(title));
    // Runs while the caller is still waiting for the pull request, which lets a test change the
    // files on disk at that moment.
    if (while_creating) while_creating();
    return create_answer;
  }
  // The fixed failure makes it plain if a path under test turns to view when it should not.
  Result<std::optional<ViewedPullRequest>> view(std::string_view) override { return fail("not asked here"); }
  std::function<void()> while_creating;
  std::optional<std::string> list_error;
  std::vector<HeadPullRequest> listed;
  // The spaces are deliberate: the URLs expected below have none, so the caller has to trim the
  // answer.
  std::string create_answer = "  https://x/pull/9 ";
  std::vector<std::string> created;
};

TEST(PullRequestResolver, TakesTheBuildersOwnOrOpensOne) {
  MemoryCli cli;
  // The foreign pull request comes first, so taking simply the first entry would give the wrong
  // URL.
  cli.listed = {{"https://x/pull/1", false}, {"https://x/pull/2", true}};
  EXPECT_EQ(resolve_or_open_pull_request(cli, "feature/t", "main", "T", "b", std::nullopt), "https://x/pull/2");
  cli.listed.clear();
  EXPECT_EQ(resolve_or_open_pull_request(cli, "feature/t", std::nullopt, "T", "b", std::nullopt), "https://x/pull/9");
  // One entry after two calls: the first call found an open pull request of its own and created
  // nothing.
  EXPECT_EQ(cli.created, std::vector<std::string>{"feature/t|<none>|T"});
}

TEST(PullRequestResolver, FailuresNameTheBranchAndTheWayOut) {
  MemoryCli cli;
  // Someone else's pull request is already open for the branch. With no recorded URL to fall back
  // on this is an error, and the text tells the user what to do.
  cli.listed = {{"https://x/pull/1", false}};
  auto foreign = resolve_or_open_pull_request(cli, "feature/t", "main", "T", "b", std::nullopt);
  ASSERT_FALSE(foreign.has_value());
  EXPECT_EQ(foreign.error(),
            "Cannot resolve a pull request for `feature/t`: an open pull request for this branch was opened by a "
            "different user. Install and authenticate the GitHub CLI (`gh auth login`), or switch the project's "
            "completion mode to \"Merge automatically\" in Settings, then re-run release.");
  // The same listing succeeds once a recorded URL is passed as the last argument: that URL is the
  // answer.
  EXPECT_EQ(resolve_or_open_pull_request(cli, "feature/t", "main", "T", "b", "https://x/pull/0"), "https://x/pull/0");
  cli.listed.clear();
  // An empty answer from create is a failure; otherwise an empty URL would be recorded as a pull
  // request.
  cli.create_answer = "";
  auto empty = resolve_or_open_pull_request(cli, "feature/t", "main", "T", "b", std::nullopt);
  ASSERT_FALSE(empty.has_value());
  EXPECT_NE(empty.error().find(": `gh pr create` returned no URL. "), std::string::npos);
  // When the listing itself fails, its error text is carried whole inside the message, so the
  // cause is not lost.
  cli.list_error = "`gh` not found or failed to execute: No such file or directory (os error 2)";
  auto missing = resolve_or_open_pull_request(cli, "feature/t", "main", "T", "b", std::nullopt);
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().find(*cli.list_error), std::string::npos);
}

TEST_F(PullRequestRecords, ReleaseHandOffRecordsThePullRequestOnce) {
  MemoryCli cli;
  task_store::StateEdit fresh = edit("t-1", "active");
  // Changed in memory only; the file still says release.
  fresh.state.stage = "review";
  auto url = open_release_pull_request(cli, tasks_ / "t-1", fresh, "t-1", root_, "body");
  ASSERT_EQ(url, Result<std::string>("https://x/pull/9"));
  // With no worktree base branch the base is left open, and with no task.md the task id becomes
  // the title.
  EXPECT_EQ(cli.created, std::vector<std::string>{"feature/t-1|<none>|t-1"});
  records::StateJson written = on_disk("t-1");
  EXPECT_EQ(written.stage, "release");
  EXPECT_EQ(written.status, "awaiting_merge");
  ASSERT_EQ(written.events.size(), 2u);
  // The missing base is written as null, so the key is there either way.
  EXPECT_TRUE(written.events[0]["base_branch"].is_null());
  EXPECT_EQ(written.events[0]["url"], "https://x/pull/9");

  // The host lists the very URL that the log already holds, so the hand-off must not record it a
  // second time.
  cli.listed = {{"https://x/pull/9", true}};
  task_store::StateEdit again = edit("t-2", "active", {opened("https://x/pull/9")});
  again.state.worktree_base_branch = "main";
  ASSERT_TRUE(open_release_pull_request(cli, tasks_ / "t-2", again, "t-2", root_, "body").has_value());
  EXPECT_EQ(on_disk("t-2").events.size(), 2u);  // the known pull request, then task_awaiting_merge
  EXPECT_EQ(on_disk("t-2").events[1]["type"], "task_awaiting_merge");
}

// A pull-request task's figures are its branch's diff since it left the base, as a merge here
// records them; without them the finished page shows no files or lines for it.
class PullRequestFigures : public worktree::testing::GitRepoTest {};

TEST_F(PullRequestFigures, TheOpenedPullRequestCarriesTheBranchsDiffSinceTheBase) {
  // The branch starts here, before either side gets a commit of its own; this is the point the
  // figures are measured from.
  git({"branch", "feature/t-3"});
  commit_on("feature/t-3", {{"src/app.txt", "one\n2\nthree\nfour\n"}, {"docs/new.md", "a\nb\n"}});
  // The base moving on after the branch left it is no part of what the pull request proposes.
  commit_on("main", {{"README.md", "hello\nthere\n"}});
  records::StateJson state;
  state.id = "t-3";
  state.status = "active";
  state.stage = "review";
  state.created_at = state.updated_at = "2026-01-01T00:00:00Z";
  state.worktree_base_branch = "main";
  const fs::path folder = repo_ / ".korvane/tasks/t-3";
  // The state is written by hand because this fixture has a real Git repository and not the task
  // helpers of the other one.
  write_text(folder / "state.json", records::serialize_state_json(state));
  task_store::StateEdit edit = task_store::edit_of(state);
  MemoryCli cli;
  ASSERT_TRUE(open_release_pull_request(cli, folder, edit, "t-3", repo_, "body").has_value());
  const auto written = *task_store::read_state_json(folder);
  ASSERT_FALSE(written.events.empty());
  const nlohmann::json& opened = written.events.front();
  EXPECT_EQ(opened["type"], "pull_request_opened");
  // The default of -1 makes a missing key fail as a wrong number, with the event printed, where 0
  // could pass for a real figure.
  EXPECT_EQ(opened.value("files_changed", -1), 2) << opened.dump();
  // The two lines of docs/new.md and two from src/app.txt make 4. The README.md commit on main
  // would add a third file if the diff were taken between the two tips.
  EXPECT_EQ(opened.value("lines_added", -1), 4) << opened.dump();
  EXPECT_EQ(opened.value("lines_removed", -1), 1) << opened.dump();
}

TEST_F(PullRequestRecords, WhatOthersWroteWhileThePullRequestOpenedStays) {
  MemoryCli cli;
  task_store::StateEdit state = edit("t-1", "active");
  state.state.stage = "review";  // changed in memory before the hand-off writes
  // Plays another writer who changes state.json after the hand-off has read it and before it
  // writes. Saving the old copy in memory would wipe out the note and the points.
  cli.while_creating = [&] {
    auto written = task_store::update_state_json(tasks_ / "t-1", [](records::StateJson& current) -> Result<void> {
      current.events.push_back({{"type", "agent_note"}});
      current.size_points = 3;
      return {};
    });
    ASSERT_TRUE(written.has_value()) << written.error();
  };
  ASSERT_TRUE(open_release_pull_request(cli, tasks_ / "t-1", state, "t-1", root_, "body").has_value());
  const records::StateJson written = on_disk("t-1");
  std::vector<std::string> types;
  for (const auto& item : written.events) types.push_back(item.value("type", ""));
  // The note comes first: the hand-off adds its two events to what is on disk at the time of
  // writing.
  EXPECT_EQ(types, (std::vector<std::string>{"agent_note", "pull_request_opened", "task_awaiting_merge"}));
  EXPECT_EQ(written.size_points, 3u);
  EXPECT_EQ(written.stage, "release");
  EXPECT_EQ(written.status, "awaiting_merge");
  // The caller's copy takes in the other writer's changes as well, so a later save from it does
  // not undo them.
  EXPECT_EQ(state.state, written);
}

// The road after a pull request was closed unmerged and the task sent back:
// the next release hand-off records a pull request that is open, never the
// closed one again; the one reopened on the host under its old URL counts as
// open once more.
TEST_F(PullRequestRecords, AfterAClosedPullRequestTheNextReleaseRecordsAnOpenOne) {
  const nlohmann::json closed = {{"type", "pull_request_closed"}, {"pr_url", "https://x/pull/7"}};
  struct Case {
    const char* name;
    std::vector<HeadPullRequest> open_on_host;
    std::string recorded_url;
    std::size_t opened_pull_requests;  // the number gh was asked to open
  };
  const Case cases[] = {
      {"closed stays closed: a new one is opened", {}, "https://x/pull/9", 1},
      {"reopened on the host", {{"https://x/pull/7", true}}, "https://x/pull/7", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryCli cli;
    cli.listed = c.open_on_host;
    // Every round writes the same task anew, so each case starts with exactly two events, opened
    // and closed.
    task_store::StateEdit sent_back = edit("t-1", "active", {opened("https://x/pull/7"), closed});
    sent_back.state.worktree_base_branch = "main";
    ASSERT_TRUE(open_release_pull_request(cli, tasks_ / "t-1", sent_back, "t-1", root_, "notes").has_value());
    EXPECT_EQ(cli.created.size(), c.opened_pull_requests);
    const records::StateJson written = on_disk("t-1");
    // The two events from before, then the new opened event and task_awaiting_merge. The reopened
    // case has four as well: its URL is in the log already, but the close after it makes it worth
    // recording again.
    ASSERT_EQ(written.events.size(), 4u);
    EXPECT_EQ(written.events[2]["type"], "pull_request_opened");
    EXPECT_EQ(written.events[2]["url"], c.recorded_url);
    EXPECT_EQ(written.events[3]["pr_url"], c.recorded_url);
    EXPECT_EQ(written.status, "awaiting_merge");
    // The state follows from the order of the events: the old close lies before the newest opened
    // event and no longer counts.
    EXPECT_EQ(recorded_pull_request_state(written), "opened");
    // Closed again on the host: the new pull request's close is recorded too.
    task_store::StateEdit waiting = task_store::edit_of(written);
    // The earlier close must not be mistaken for this one, or the call would answer false. The URL
    // comes from the newest opened event.
    EXPECT_EQ(record_pr_closed(tasks_ / "t-1", waiting, std::nullopt), Result<bool>(true));
    EXPECT_EQ(on_disk("t-1").events.back()["pr_url"], c.recorded_url);
  }
}

TEST(PullRequestResolver, ThePullRequestReadsAsTheReleaseNotes) {
  records::StateJson state;
  EXPECT_EQ(pull_request_body(state, "Shipped the login."), "Shipped the login.");
  // Blank release notes count as none, and the notes of another stage never stand in for them; the
  // text passed in is used.
  state.stage_content = records::TextMap{{"release", "  \n"}, {"scope", "Not these."}};
  EXPECT_EQ(pull_request_body(state, "Shipped the login."), "Shipped the login.");
  (*state.stage_content)["release"] = "\n## Release notes\n\n- Login form with remembered e-mail\n";
  // The blank line in front and the newline at the end are trimmed, while those inside the notes
  // stay.
  EXPECT_EQ(pull_request_body(state, "Shipped the login."), "## Release notes\n\n- Login form with remembered e-mail");
}

TEST(PullRequestResolver, DiffersFromRecordedComparesWithTheNewestOpenedUrl) {
  records::StateJson state;
  const nlohmann::json candidate = {{"url", "https://x/pull/2"}};
  // With nothing recorded, every candidate is new.
  EXPECT_TRUE(pull_request_differs_from_recorded(state, candidate));
  state.events = {opened("https://x/pull/2")};
  EXPECT_FALSE(pull_request_differs_from_recorded(state, candidate));
  // Only the newest opened URL is compared, so a candidate equal to an older one differs again.
  state.events.push_back(opened("https://x/pull/3"));
  EXPECT_TRUE(pull_request_differs_from_recorded(state, candidate));
  // A candidate without a URL cannot match and so counts as different.
  EXPECT_TRUE(pull_request_differs_from_recorded(state, nlohmann::json::object()));
  state.events.push_back({{"type", "pull_request_closed"}, {"pr_url", "https://x/pull/3"}});
  EXPECT_TRUE(pull_request_differs_from_recorded(state, {{"url", "https://x/pull/3"}}))
      << "reopened under its old URL, it is recorded as open again";
}

TEST_F(PullRequestRecords, RunGhReportsTheExitAndStandardError) {
  const fs::path bin = root_ / "bin";
  // The first argument picks the ending: ok succeeds, die kills itself, and anything else fails
  // with status 4. The sleep after the kill keeps the script from running on to exit 4 before the
  // signal takes effect.
  write_text(bin / "gh",
             "#!/bin/sh\nif [ \"$1\" = ok ]; then printf 'out \\n'; exit 0; fi\n"
             "if [ \"$1\" = die ]; then echo 'dying' >&2; kill -TERM $$; sleep 5; fi\n"
             "echo '  no auth  ' >&2\nexit 4\n");
  // Without the execute permission the script could not be started as a program.
  fs::permissions(bin / "gh", fs::perms::owner_all);
  {
    // The script's folder comes first, so it is found before any installed gh; the system folders
    // are needed for sleep.
    ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
    // Standard output comes back untouched, with its trailing space and newline, whereas standard
    // error is trimmed for the message.
    EXPECT_EQ(run_gh(root_, {"ok"}), Result<std::string>("out \n"));
    EXPECT_EQ(run_gh(root_, {"pr", "list"}), Result<std::string>(fail("`gh` failed (exit exit code: 4): no auth")));
    // Killed by SIGTERM (15): 128 + 15.
    EXPECT_EQ(run_gh(root_, {"die"}), Result<std::string>(fail("`gh` failed (exit exit code: 143): dying")));
  }
  // There is no gh directly in this folder, and with the system folders gone an installed one
  // cannot be found either.
  ScopedEnv path("PATH", root_.string());
  auto missing = run_gh(root_, {"pr", "list"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().starts_with("`gh` not found or failed to execute: ")) << missing.error();
}

// Whether the process is gone or a zombie awaiting its reaper; waits a little for a kill to land.
bool process_ended(const std::string& pid) {
  // At most 200 rounds of 10 ms, about two seconds, and then the process counts as still running.
  for (int i = 0; i < 200; ++i) {
    const std::string stat = read_text("/proc/" + pid + "/stat");
    // The state letter follows the command name, which stands in parentheses and may contain a ")"
    // itself, so the search runs from the end. In "123 (sleep) Z" the letter is two places after
    // the last ")".
    const auto close = stat.rfind(')');
    // No ")" or nothing behind it means that there is no entry to read, which is taken as ended.
    if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z') return true;
    ::usleep(10000);
  }
  return false;
}

// gh reaches the network: one that never answers is stopped at its limit with
// whatever it started, and it never had a terminal, a prompt or our input.
TEST_F(PullRequestRecords, RunGhStopsAGhThatNeverAnswers) {
  const fs::path bin = root_ / "bin";
  const fs::path seen = root_ / "seen", child = root_ / "child.pid";
  // The script notes its surroundings and then runs cat, which returns only when its input ends;
  // an input left open would hold it there and "input=ended" would be missing. After that it
  // starts a long sleep, notes its process id and waits, so it cannot finish within the limit.
  write_text(bin / "gh",
             "#!/bin/sh\n{\n  echo \"prompt=$GH_PROMPT_DISABLED git_prompt=$GIT_TERMINAL_PROMPT\"\n"
             "  if [ -t 0 ]; then echo stdin=terminal; else echo stdin=other; fi\n"
             "  if (: < /dev/tty) 2>/dev/null; then echo tty=yes; else echo tty=no; fi\n"
             "  cat; echo input=ended\n} > '" +
                 seen.string() +
                 "'\n"
                 "sleep 30 &\necho $! > '" +
                 child.string() + "'\nwait\n");
  fs::permissions(bin / "gh", fs::perms::owner_all);
  ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
  // The caller's own setting says the opposite, so the 1 seen by the script proves that run_gh
  // overrides it.
  ScopedEnv prompt("GH_PROMPT_DISABLED", "0");
  // The limit leaves the script, slow to start on a loaded machine, time to note all it saw and start its sleep.
  EXPECT_EQ(run_gh(root_, {"pr", "view", "https://x/pull/7"}, std::chrono::milliseconds(3000)),
            Result<std::string>(fail("`gh pr view` timed out after 3s")));
  EXPECT_EQ(read_text(seen), "prompt=1 git_prompt=0\nstdin=other\ntty=no\ninput=ended\n");
  // Checked first, since without the file there would be no process id and the last check would
  // say nothing.
  ASSERT_TRUE(fs::exists(child));
  // The trailing newline from echo must go, because the id becomes part of a path under /proc.
  std::string pid = read_text(child);
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  // This process was started by the script and not by the test, so stopping the script alone would
  // leave it running.
  EXPECT_TRUE(process_ended(pid)) << "the sleep that gh started is still running";
  // Pins the named limit at 30 seconds; the call above passes a shorter one to keep the test
  // quick.
  EXPECT_EQ(kGhTimeLimit, std::chrono::milliseconds(30000));
}

}  // namespace
}  // namespace korvane::release
