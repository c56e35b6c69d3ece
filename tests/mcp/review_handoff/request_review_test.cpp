// korvane_request_review as each stage agent calls it: the review and
// implementation gates, the hand-off record, the pull request of a release
// (found or opened through a stand-in gh, or given by the agent), the repair
// hand-off after an integrate_base loop-back, and a completed task left alone.
#include <sstream>

#include "mcp/review_handoff/task_agent_fixture.h"
#include "support/build_paths.h"
#include "support/scoped_env.h"
#include "support/session_processes.h"

namespace korvane::mcp::testing {
namespace {

// Shared by every refused row of the review gate test, so all of those failures must read the
// same.
constexpr std::string_view kReviewRefused =
    "Review cannot complete: no passing test results reported. Run the project check suite and call "
    "korvane_report_test_results first.";

// Builds one stored event. An empty timestamp leaves the key out altogether, and `more` is merged
// last, so its keys would replace equal ones.
json event(std::string type, std::string timestamp, json more = json::object()) {
  json made{{"type", std::move(type)}};
  if (!timestamp.empty()) made["timestamp"] = std::move(timestamp);
  made.update(more);
  return made;
}
// The counts are json rather than int so that a row can pass 4.0 or "4" and keep that type in the
// stored event.
json tests_run(std::string timestamp, json passed, json failed) {
  return event("test_results", std::move(timestamp), {{"passed", passed}, {"failed", failed}});
}
// The time is the same for every approval, so rows can differ only in the phases and in the order
// of their events.
json approved(int phase) { return event("phase_approved", "2026-01-02T05:00:00Z", {{"phase", phase}}); }

// Base of the hand-off tests. request() sends the call with default arguments, while types() and
// newest() read the events of a stored task.
class RequestReviewTest : public TaskAgentTest {
 protected:
  ToolAnswer request(json arguments = json::object()) {
    arguments["task_id"] = "task-1";
    // A summary chosen by the test is kept. Tests about a missing argument have to use call()
    // directly, since this helper would fill it in.
    if (!arguments.contains("summary")) arguments["summary"] = "All done";
    return call("korvane_request_review", arguments);
  }
  std::vector<std::string> types(const records::StateJson& task) {
    std::vector<std::string> found;
    for (const json& e : task.events) found.push_back(e.value("type", ""));
    return found;
  }
  // The result points into `task`, so the task has to outlive it. Null means that no event has
  // this type.
  const json* newest(const records::StateJson& task, std::string_view type) {
    for (auto it = task.events.rbegin(); it != task.events.rend(); ++it)
      if (it->value("type", "") == type) return &*it;
    return nullptr;
  }
};

TEST_F(RequestReviewTest, TheReviewGateWantsAPassingReportSinceReviewBegan) {
  const json entered = event("stage_advanced", "2026-01-02T04:00:00Z", {{"to", "review"}});
  struct Case {
    std::string name;
    std::vector<json> events;
    bool passes;
  };
  // A report counts only if it is strictly later than the entry into review, has a timestamp, and
  // gives integer counts with something passed and nothing failed. One such report is enough: the
  // good one at 04:00:01 still passes beside the failing one at 04:00:02. With no entry event
  // there is no lower limit, so even a report from 2000 passes.
  const std::vector<Case> cases{
      {"at the same second as the entry", {entered, tests_run("2026-01-02T04:00:00Z", 4, 0)}, false},
      {"a second later", {entered, tests_run("2026-01-02T04:00:01Z", 4, 0)}, true},
      {"before the entry", {tests_run("2026-01-02T03:00:00Z", 4, 0), entered}, false},
      {"an older good report beside a newer failing one",
       {entered, tests_run("2026-01-02T04:00:01Z", 4, 0), tests_run("2026-01-02T04:00:02Z", 3, 1)},
       true},
      {"without any entry into review", {tests_run("2000-01-01T00:00:00Z", 1, 0)}, true},
      {"a report without a timestamp", {tests_run("", 4, 0)}, false},
      {"passed as a float", {entered, tests_run("2026-01-02T04:00:01Z", 4.0, 0)}, false},
      {"passed as text", {entered, tests_run("2026-01-02T04:00:01Z", "4", 0)}, false},
      {"failed as a float", {entered, tests_run("2026-01-02T04:00:01Z", 4, 0.0)}, false},
      {"nothing passed", {entered, tests_run("2026-01-02T04:00:01Z", 0, 0)}, false},
  };
  connect_as("review", "task-1", "reviewer");
  for (const Case& c : cases) {
    // Every row starts from a fresh task, so events recorded for one row cannot help the next.
    records::StateJson task = task_on("task-1", "review");
    task.events = c.events;
    store(task);
    const std::string before = state_text("task-1");
    const ToolAnswer answer = request();
    if (c.passes) {
      EXPECT_EQ(answer, ok("Stage work complete signal recorded for review: All done")) << c.name;
      // Exactly one event is added, the hand-off itself.
      EXPECT_EQ(stored("task-1").events.size(), c.events.size() + 1) << c.name;
    } else {
      EXPECT_EQ(answer, error(std::string(kReviewRefused))) << c.name;
      // A refusal must leave the file's text as it was, its update time included.
      EXPECT_EQ(state_text("task-1"), before) << c.name;
    }
  }
}

TEST_F(RequestReviewTest, TheHandOffIsRecordedAndTheStageAwaitsApproval) {
  records::StateJson task = task_on("task-1", "design");
  store(task);
  connect_as("design", "task-1", "designer");
  // The line feed in the summary has to survive in the answer, the stored event and the emitted
  // event.
  EXPECT_EQ(request({{"summary", "Screens drawn\nand named"}}),
            ok("Stage work complete signal recorded for design: Screens drawn\nand named"));
  task = stored("task-1");
  ASSERT_EQ(task.events.size(), 1u);
  EXPECT_EQ(task.events[0], (json{{"type", "stage_work_complete"},
                                  {"timestamp", task.updated_at},
                                  {"summary", "Screens drawn\nand named"},
                                  {"stage", "design"}}));
  EXPECT_NE(task.updated_at, "2026-01-02T03:04:05Z");
  // The hand-off does not finish the stage; it now waits for approval.
  EXPECT_EQ(task.stages->at("design").status, records::StageStatus::awaiting_approval);
  EXPECT_EQ(emitted("korvane:stage-work-complete"),
            (std::vector<json>{{{"taskId", "task-1"}, {"stage", "design"}, {"summary", "Screens drawn\nand named"}}}));

  // Sent without request(), which would add the argument that is meant to be missing.
  EXPECT_EQ(call("korvane_request_review", {{"task_id", "task-1"}}), error("Missing required argument: summary"));
  EXPECT_EQ(call("korvane_request_review", {{"summary", "x"}}), error("Missing required argument: task_id"));
}

TEST_F(RequestReviewTest, TheImplementationGateCountsDistinctPhasesApprovedSinceTheLastLoopBack) {
  // Its time, 04:30, is earlier than the 05:00 of every approval. In the row with approvals on
  // both sides of it only the later one counts, so the order in the event list decides and not the
  // timestamps.
  const json looped = event("stage_looped_back", "2026-01-02T04:30:00Z");
  struct Case {
    std::string name;
    std::vector<json> events;
    std::uint32_t phase, total;
    std::optional<std::string> refused;
  };
  // The total is written as 3, so this text fits only rows with three planned phases.
  auto refusal = [](std::string approved, std::string phase) {
    return "Cannot request review: only " + approved + "/3 phase_approved events recorded (state.phase counter at " +
           phase + "/3 as fallback). Call korvane_phase_complete first, then retry korvane_request_review.";
  };
  // The gate opens when the distinct approved phases reach the total or when the counter does.
  // Approvals 0, 0, 1 make 2 distinct phases, and 0, 1, 5 also make 2, because phase 5 lies
  // outside a plan of 0 to 2. Two approvals with the counter at 3 of 3 pass, and so does a plan of
  // zero phases.
  const std::vector<Case> cases{
      {"two approvals, counter at the end", {approved(0), approved(1)}, 3, 3, std::nullopt},
      {"two approvals, counter behind", {approved(0), approved(1)}, 2, 3, refusal("2", "2")},
      {"every phase approved, counter behind", {approved(0), approved(1), approved(2)}, 0, 3, std::nullopt},
      {"one phase approved twice", {approved(0), approved(0), approved(1)}, 2, 3, refusal("2", "2")},
      {"a phase beyond the plan", {approved(0), approved(1), approved(5)}, 2, 3, refusal("2", "2")},
      {"approvals before a loop-back",
       {approved(0), approved(1), approved(2), looped, approved(0)},
       2,
       3,
       refusal("1", "2")},
      {"no phases planned", {}, 0, 0, std::nullopt},
  };
  connect_as("implementation", "task-1", "implementer");
  for (const Case& c : cases) {
    records::StateJson task = task_on("task-1", "implementation");
    task.events = c.events;
    task.phase = c.phase;
    task.total_phases = c.total;
    store(task);
    const std::string before = state_text("task-1");
    const ToolAnswer answer = request();
    if (c.refused) {
      EXPECT_EQ(answer, error(*c.refused)) << c.name;
      // A refused request changes nothing in the stored state.
      EXPECT_EQ(state_text("task-1"), before) << c.name;
    } else {
      EXPECT_EQ(answer, ok("Stage work complete signal recorded for implementation: All done")) << c.name;
    }
  }
}

TEST_F(RequestReviewTest, AGivenPullRequestUrlIsRecordedOutsidePullRequestMode) {
  records::StateJson task = task_on("task-1", "release");
  // Used as the pull request's base when the agent names none.
  task.worktree_base_branch = "main";
  store(task);
  connect_as("release", "task-1", "release-manager");

  // A URL of spaces counts as not given: the hand-off succeeds and no pull request is recorded.
  EXPECT_FALSE(request({{"pr_url", "   "}}).is_error);
  EXPECT_EQ(types(stored("task-1")), (std::vector<std::string>{"stage_work_complete"}));

  EXPECT_FALSE(request({{"pr_url", " https://git.example/mr/1 "}}).is_error);
  task = stored("task-1");
  // The first entry is left from the blank-URL call above; this call added the other two.
  EXPECT_EQ(types(task),
            (std::vector<std::string>{"stage_work_complete", "pull_request_opened", "stage_work_complete"}));
  // The pull request is recorded before the hand-off, with the same timestamp, and its URL has
  // lost the surrounding spaces.
  EXPECT_EQ(task.events[1], (json{{"type", "pull_request_opened"},
                                  {"timestamp", task.events[2]["timestamp"]},
                                  {"url", "https://git.example/mr/1"},
                                  {"base_branch", "main"}}));

  // The same URL again is not a second pull request; the hand-off still is recorded.
  EXPECT_FALSE(request({{"pr_url", "https://git.example/mr/1"}, {"pr_base_branch", " dev "}}).is_error);
  // Three events were there and only the hand-off was added. Giving another base branch, "dev",
  // does not make the known URL a new pull request.
  EXPECT_EQ(types(stored("task-1")).size(), 4u);
  EXPECT_EQ(types(stored("task-1")).back(), "stage_work_complete");

  // Another stage records it too; without a base branch anywhere the base is null.
  store(task_on("task-1", "review"));
  records::StateJson review = task_on("task-1", "review");
  // Needed to get through the review gate. There is no entry event, so the report's time does not
  // matter.
  review.events = {tests_run("2026-01-02T04:00:00Z", 1, 0)};
  store(review);
  connect_as("review", "task-1", "reviewer");
  EXPECT_FALSE(request({{"pr_url", "https://git.example/mr/2"}}).is_error);
  // newest() points into the temporary returned by stored(), which lives until this comparison is
  // done. The pointer must not be kept in a variable.
  EXPECT_EQ(*newest(stored("task-1"), "pull_request_opened"),
            (json{{"type", "pull_request_opened"},
                  {"timestamp", newest(stored("task-1"), "stage_work_complete")->at("timestamp")},
                  {"url", "https://git.example/mr/2"},
                  {"base_branch", nullptr}}));
}

TEST_F(RequestReviewTest, ACompletedTaskIsLeftAlone) {
  records::StateJson task = task_on("task-1", "release");
  task.status = "completed";
  store(task);
  const std::string before = state_text("task-1");
  connect_as("release", "task-1", "release-manager");
  // The answer is a success, not an error, although the URL given would otherwise be new to the
  // task.
  EXPECT_EQ(request({{"pr_url", "https://git.example/mr/1"}}),
            ok("Task task-1 is already completed; nothing was recorded."));
  EXPECT_EQ(state_text("task-1"), before);
  EXPECT_TRUE(events().empty());
}

// A release in pull-request mode: a real repository with a bare origin, the
// task's worktree on its feature branch, and a stand-in gh first on PATH.
class PullRequestHandoffTest : public RequestReviewTest {
 protected:
  void SetUp() override {
    RequestReviewTest::SetUp();
    make_repository_with_origin();
    // With this completion mode a release hand-off looks for its pull request through gh.
    support::write_text(
        korvane() / "config.yaml",
        "korvane:\n  version: '1'\n  defaults:\n    base_branch: main\n    completion_mode: pull_request\n");
    worktree_ = outside_.path() / "worktree";
    // The branch name shows up again in the --head argument, in the key used by listed() and in
    // the error texts, so they have to change together.
    git(project_.path(), {"worktree", "add", "-q", "-b", "feature/task-1", worktree_.string()});
    gh_dir_ = outside_.path() / "gh";
    std::filesystem::create_directories(gh_dir_);
    const char* path = std::getenv("PATH");
    path_.emplace("PATH", support::source_dir() + "/tests/tools/fake-gh:" + (path ? path : "/usr/bin:/bin"));
    gh_env_.emplace("KORVANE_FAKE_GH_DIR", gh_dir_.string());
    // Makes "me" the signed-in user in every test, which decides whose pull requests may be
    // reused.
    answer("api-user", "me\n");
  }
  void TearDown() override {
    RequestReviewTest::TearDown();
    gh_env_.reset();
    path_.reset();
  }
  // What the stand-in gh answers for a call key (see tests/tools/fake-gh/gh).
  void answer(const std::string& key, const std::string& out, int exit_code = 0, const std::string& err = "") {
    // The output and exit files are rewritten on every call, so a later answer replaces an earlier
    // one. The error file is written only for a non-empty text, so an earlier one stays in place.
    support::write_text(gh_dir_ / (key + ".out"), out);
    support::write_text(gh_dir_ / (key + ".exit"), std::to_string(exit_code));
    if (!err.empty()) support::write_text(gh_dir_ / (key + ".err"), err);
  }
  void listed(const std::string& json_text, int exit_code = 0, const std::string& err = "") {
    // The slash of feature/task-1 becomes an underscore because the key is used as a file name.
    answer("pr-list-head-feature_task-1", json_text, exit_code, err);
  }
  // Every gh call so far, "call [arg] [arg] ..." each (an argument may hold line feeds).
  std::string gh_log() const {
    const auto log = gh_dir_ / "calls.log";
    // No log file means that gh was never called.
    return std::filesystem::exists(log) ? support::read_text(log) : std::string();
  }
  // Splits the log at line feeds, so it suits only calls whose arguments hold none. Tests with
  // summaries of several lines compare gh_log() instead.
  std::vector<std::string> gh_calls() const {
    std::vector<std::string> lines;
    const auto log = gh_dir_ / "calls.log";
    if (!std::filesystem::exists(log)) return lines;
    std::istringstream in(support::read_text(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // A task in its release stage that knows its worktree and base branch. The tests store it
  // themselves, often after changing it.
  records::StateJson release_task() {
    records::StateJson task = task_on("task-1", "release");
    task.worktree_path = worktree_.string();
    task.worktree_base_branch = "main";
    return task;
  }

  std::filesystem::path worktree_;
  std::filesystem::path gh_dir_;
  // Optional so that the variable is set during SetUp() and restored at a chosen point in
  // TearDown().
  std::optional<support::ScopedEnv> path_;
  std::optional<support::ScopedEnv> gh_env_;
};

constexpr std::string_view kListCall = "call [pr] [list] [--head=feature/task-1] [--state=open] [--json=url,author]";

TEST_F(PullRequestHandoffTest, TheSignedInUsersOpenPullRequestIsReusedAndRecorded) {
  store(release_task());
  // The other user's pull request comes first, so picking by position would give pull/1. The match
  // is by the author's login.
  listed(R"([{"url":"https://github.com/acme/app/pull/1","author":{"login":"other"}},)"
         R"({"url":"https://github.com/acme/app/pull/2","author":{"login":"me"}}])");
  connect_as("release", "task-1", "release-manager");
  // The agent's own URL is passed over because gh found a usable pull request.
  EXPECT_EQ(request({{"pr_url", "https://elsewhere/3"}}),
            ok("Stage work complete signal recorded for release: All done"));
  // The whole log is compared, which also shows that no pull request was created.
  EXPECT_EQ(gh_calls(), (std::vector<std::string>{"call [api] [user] [--jq] [.login]", std::string(kListCall)}));

  const records::StateJson task = stored("task-1");
  EXPECT_EQ(types(task), (std::vector<std::string>{"pull_request_opened", "stage_work_complete"}));
  EXPECT_EQ(task.events[0]["url"], "https://github.com/acme/app/pull/2");
  EXPECT_EQ(task.events[0]["base_branch"], "main");
  // The hand-off carries the worktree's snapshot: its short HEAD and the digest of its status.
  const json& complete = task.events[1];
  EXPECT_EQ(complete["worktree_head"], git(worktree_, {"rev-parse", "--short", "HEAD"}));
  // Only the digest's length is checked, not its value.
  EXPECT_EQ(complete["worktree_status_digest"].get<std::string>().size(), 64u);
  EXPECT_EQ(task.stages->at("release").status, records::StageStatus::awaiting_approval);

  // Called again with the same pull request: no second record of it.
  EXPECT_FALSE(request().is_error);
  // The pull request is recorded once, while each of the two calls adds a hand-off.
  EXPECT_EQ(types(stored("task-1")),
            (std::vector<std::string>{"pull_request_opened", "stage_work_complete", "stage_work_complete"}));
}

TEST_F(PullRequestHandoffTest, APullRequestIsOpenedWithEveryValueAsOneArgument) {
  records::StateJson task = release_task();
  store(task);
  // The title comes from this document's heading, and the type "bug" puts "Bug: " in front of it.
  support::write_text(folder("task-1") / "task.md",
                      "---\nkorvane:\n  id: task-1\n  type: bug\n  status: active\n  stage: release\n  phase: 0\n"
                      "  total_phases: 0\n---\n\n# -Login fails\n");
  // With no open pull request on the branch, one has to be created.
  listed("[]");
  // The URL has to be picked out of output that also holds a progress line and an empty line at
  // the end.
  answer("pr-create", "Creating pull request\nhttps://github.com/acme/app/pull/9\n\n");
  connect_as("release", "task-1", "release-manager");
  // The agent's base is trimmed and takes precedence over the task's own "main".
  EXPECT_FALSE(request({{"summary", "--draft\nfixes it"}, {"pr_base_branch", " --dev "}}).is_error);
  // A value that begins with "-" stays inside its own --flag=value argument.
  EXPECT_TRUE(
      gh_log().ends_with("call [pr] [create] [--head=feature/task-1] [--title=Bug: -Login fails] "
                         "[--body=--draft\nfixes it] [--base=--dev]\n"))
      << gh_log();
  EXPECT_EQ(stored("task-1").events[0]["url"], "https://github.com/acme/app/pull/9");
  // The recorded base is the one given to gh, not the task's.
  EXPECT_EQ(stored("task-1").events[0]["base_branch"], "--dev");
}

TEST_F(PullRequestHandoffTest, ATaskWithoutADocumentIsTitledByTheSummaryOrItsId) {
  store(release_task());
  listed("[]");
  answer("pr-create", "https://github.com/acme/app/pull/9\n");
  connect_as("release", "task-1", "release-manager");
  // The title is the first line of the summary without its outer spaces and carriage return, "Ship
  // it". The body is the whole summary unchanged.
  EXPECT_FALSE(request({{"summary", "  Ship it  \r\nbody"}}).is_error);
  EXPECT_TRUE(gh_log().ends_with("[--title=Ship it] [--body=  Ship it  \r\nbody] [--base=main]\n")) << gh_log();
  // The first line is blank, so the title becomes the task id; the second line is not used.
  EXPECT_FALSE(request({{"summary", "   \nbody"}}).is_error);
  // The log keeps growing over both calls, so only its end is compared.
  EXPECT_TRUE(gh_log().ends_with("[--title=task-1] [--body=   \nbody] [--base=main]\n")) << gh_log();
}

// The pull request reads as the release notes the release stage wrote, under
// the task's whole title, however long; the agent's one-line summary is no body.
TEST_F(PullRequestHandoffTest, ThePullRequestCarriesTheReleaseNotesAndTheWholeTitle) {
  const std::string title =
      "Let the builder choose which model and how much effort each stage of the pipeline uses, per project";
  // Guards the test's own premise: a shorter title could pass even if long ones were cut.
  ASSERT_GT(title.size(), 80u);
  records::StateJson task = release_task();
  // This text becomes the body; its final line feed is missing from the argument expected below.
  task.stage_content = records::TextMap{{"release", "## Release notes\n\n- Per-stage model and effort\n"}};
  store(task);
  // Unlike "bug", the type "task" adds nothing in front of the title.
  support::write_text(folder("task-1") / "task.md",
                      "---\nkorvane:\n  id: task-1\n  type: task\n  status: active\n  stage: release\n  phase: 0\n"
                      "  total_phases: 0\n---\n\n# " +
                          title + "\n");
  listed("[]");
  answer("pr-create", "https://github.com/acme/app/pull/9\n");
  connect_as("release", "task-1", "release-manager");
  EXPECT_FALSE(request({{"summary", "Released."}}).is_error);
  // "Released." appears in neither the title nor the body, because the release notes take
  // precedence over the summary.
  EXPECT_TRUE(gh_log().ends_with("[--title=" + title +
                                 "] [--body=## Release notes\n\n- Per-stage model and effort] "
                                 "[--base=main]\n"))
      << gh_log();
}

TEST_F(PullRequestHandoffTest, WithoutAUsablePullRequestTheAgentsUrlOrTheResolutionError) {
  // The end shared by both refusals, whatever the reason before it.
  const std::string advice =
      ". Install and authenticate the GitHub CLI (`gh auth login`), or switch the project's completion mode to "
      "\"Merge automatically\" in Settings, then re-run release.";
  connect_as("release", "task-1", "release-manager");
  store(release_task());
  const std::string before = state_text("task-1");

  // gh itself fails here, and its error output becomes part of the answer.
  listed("", 1, "HTTP 401: Bad credentials");
  EXPECT_EQ(request(), error("Cannot resolve a pull request for `feature/task-1`: `gh` failed (exit exit code: 1): "
                             "HTTP 401: Bad credentials" +
                             advice));
  // The listing works this time, but its only pull request belongs to someone else. That is an
  // error: it is not reused, and the hand-off does not go through.
  listed(R"([{"url":"https://github.com/acme/app/pull/1","author":{"login":"other"}}])");
  EXPECT_EQ(request(), error("Cannot resolve a pull request for `feature/task-1`: an open pull request for this "
                             "branch was opened by a different user" +
                             advice));
  // Covers both refusals above: neither wrote to the state or emitted an event.
  EXPECT_EQ(state_text("task-1"), before);
  EXPECT_TRUE(events().empty());

  // The agent's own URL stands in when gh cannot give one.
  listed("", 1, "HTTP 401: Bad credentials");
  // The same gh failure as before, yet the call succeeds because the agent gave a URL, which is
  // trimmed before it is stored.
  EXPECT_FALSE(request({{"pr_url", " https://git.example/mr/4 "}}).is_error);
  EXPECT_EQ(stored("task-1").events[0]["url"], "https://git.example/mr/4");
}

// Adds tasks that were sent back from release to implementation. The reason for the latest
// loop-back decides whether the hand-off is a repair.
class RepairHandoffTest : public PullRequestHandoffTest {
 protected:
  records::StateJson repairing_task(std::vector<std::string> reasons) {
    records::StateJson task = release_task();
    task.stage = "implementation";
    (*task.stages)["implementation"].status = records::StageStatus::in_progress;
    // The history is optional and has to exist before entries can be added.
    task.loop_back_history.emplace();
    // The reasons become the history in the order given, so the last one is the newest.
    for (const std::string& reason : reasons)
      task.loop_back_history->push_back(
          {"release", reason, std::nullopt, records::LoopBackUser{}, "2026-01-02T04:00:00Z"});
    return task;
  }
};

TEST_F(RepairHandoffTest, AnIntegrationRepairPutsTheTaskBackIntoTheMergeQueue) {
  // The older "merge conflict" entry does not matter, since integrate_base is the newest.
  store(repairing_task({"merge conflict", "integrate_base"}));
  listed(R"([{"url":"https://github.com/acme/app/pull/7","author":{"login":"me"}}])");
  auto implementer = add_session("s-impl", "task-1", "implementation");
  connect_as("implementation", "task-1", "implementer");
  // Both of the agent's values are ignored: the pull request found by gh and the task's own base
  // are recorded below.
  EXPECT_EQ(request({{"pr_url", "https://ignored/1"}, {"pr_base_branch", "ignored"}}),
            ok("Repair complete: pull request https://github.com/acme/app/pull/7 updated in place; task task-1 is "
               "back in the merge queue awaiting merge."));
  // The agent's stop is waited for rather than expected to be complete when the answer arrives.
  ASSERT_TRUE(support::eventually([&] { return stopped(implementer); }));

  const records::StateJson task = stored("task-1");
  // The task moves from implementation straight back to release without waiting for a stage
  // approval.
  EXPECT_EQ(task.stage, "release");
  EXPECT_EQ(task.status, "awaiting_merge");
  // There is no stage_work_complete event, because a repair takes the place of the normal
  // hand-off.
  EXPECT_EQ(types(task), (std::vector<std::string>{"pull_request_opened", "task_awaiting_merge"}));
  EXPECT_EQ(task.events[0]["url"], "https://github.com/acme/app/pull/7");
  EXPECT_EQ(task.events[0]["base_branch"], "main");
  EXPECT_EQ(
      emitted("korvane:task-awaiting-merge"),
      (std::vector<json>{
          {{"taskId", "task-1"}, {"status", "awaiting_merge"}, {"pr_url", "https://github.com/acme/app/pull/7"}}}));
  EXPECT_TRUE(emitted("korvane:stage-work-complete").empty());
}

TEST_F(RepairHandoffTest, AFailedRepairStopsNoAgentAndOtherLoopBacksHandOffAsUsual) {
  store(repairing_task({"integrate_base"}));
  // Without a pull request from gh or a URL from the agent, the repair cannot go on.
  listed("", 1, "offline");
  auto implementer = add_session("s-impl", "task-1", "implementation");
  connect_as("implementation", "task-1", "implementer");
  const ToolAnswer failed = request();
  EXPECT_TRUE(failed.is_error);
  EXPECT_TRUE(failed.text.starts_with("Cannot resolve a pull request for `feature/task-1`: ")) << failed.text;
  // The implementer has to keep running after a failure so that it can try again.
  EXPECT_FALSE(stopped(implementer));

  // A later loop-back for another reason ends the repair: the normal hand-off runs.
  store(repairing_task({"integrate_base", "tests fail"}));
  // gh still answers "offline", yet this succeeds: a normal implementation hand-off does not
  // depend on a pull request.
  EXPECT_EQ(request(), ok("Stage work complete signal recorded for implementation: All done"));
  EXPECT_EQ(types(stored("task-1")), (std::vector<std::string>{"stage_work_complete"}));
  EXPECT_EQ(stored("task-1").status, "active");
  // Only a completed repair stops the implementer; a normal hand-off leaves it running.
  EXPECT_FALSE(stopped(implementer));
}

}  // namespace
}  // namespace korvane::mcp::testing
