// complete_task_release and prepare_fix_now against real repositories: what
// runs and what is written on each road, a worktree that cannot be removed, a
// failing final write, and the repair of a pull request behind its base.
#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/headless/headless_shell.h"
#include "pipeline/release/fix_now/fix_now.h"
#include "pipeline/release/task_release.h"
#include "store/task_store/state_file.h"
#include "git/worktree/base_sync.h"
#include "git/worktree/git_fixture.h"
#include "git/worktree/worktree_create.h"

namespace korvane::release {
namespace {

namespace fs = std::filesystem;
using worktree::testing::read_text;
using worktree::testing::write_text;

constexpr std::string_view kId = "task-release-01hx2k3mab12";

class TaskRelease : public worktree::testing::GitRepoTest {
 protected:
  void SetUp() override {
    GitRepoTest::SetUp();
    write(".korvane/config.yaml", "korvane:\n  version: '1'\n  defaults:\n    base_branch: main\n");
    commit_all("configured");
    folder_ = repo_ / ".korvane/tasks" / std::string(kId);
    state_.id = std::string(kId);
    state_.status = "active";
    state_.stage = "release";
    state_.created_at = state_.updated_at = "2026-01-01T00:00:00Z";
    write_state();
  }
  void write_state() { write_text(folder_ / "state.json", records::serialize_state_json(state_)); }
  void add_worktree_with_work() {
    auto made = worktree::create_worktree(repo_, kId, "main", std::nullopt, {});
    ASSERT_TRUE(made.has_value()) << made.error();
    state_.worktree_path = made->worktree_path.string();
    state_.worktree_base_branch = "main";
    write_text(made->worktree_path / "src/app.txt", "one\ntwo\nthree\nfour\n");
    git(made->worktree_path, {"commit", "-q", "-am", "work"});
    write_state();
  }
  std::vector<std::string> types(const records::StateJson& state) {
    std::vector<std::string> found;
    for (const auto& event : state.events) found.push_back(event.value("type", ""));
    return found;
  }
  // Releases `state_` as read and keeps what the release left in its copy.
  Result<void> release() {
    task_store::StateEdit edit = task_store::edit_of(state_);
    Result<void> released = complete_task_release(repo_, folder_, kId, edit, nullptr);
    state_ = edit.state;
    return released;
  }
  static std::string branch() { return "feature/" + std::string(kId); }
  bool on_origin(const std::string& name) {
    return run(origin_, {"show-ref", "--verify", "--quiet", "refs/heads/" + name}).success();
  }
  fs::path folder_;
  records::StateJson state_;
};

TEST_F(TaskRelease, NothingToReleaseRunsNoGitAndWritesNothing) {
  const std::string before = read_text(folder_ / "state.json");
  worktree::testing::GitCallRecorder calls;
  ASSERT_TRUE(release().has_value());
  EXPECT_TRUE(calls.calls().empty());
  EXPECT_EQ(read_text(folder_ / "state.json"), before);
}

TEST_F(TaskRelease, PullRequestModeWaitsForARecordedMerge) {
  write(".korvane/config.yaml", "korvane:\n  version: '1'\n  defaults:\n    completion_mode: pull_request\n");
  add_worktree_with_work();
  const std::string before = read_text(folder_ / "state.json");
  ASSERT_TRUE(release().has_value());
  EXPECT_EQ(read_text(folder_ / "state.json"), before);
  EXPECT_TRUE(fs::is_directory(repo_ / ".korvane-worktrees" / std::string(kId)));
}

// The host answers every pull request as merged from the task's branch.
class MergedOnHost : public PullRequestCli {
 public:
  Result<std::vector<HeadPullRequest>> list_pull_requests_for_head(std::string_view) override {
    return fail("not asked here");
  }
  Result<std::string> create_pull_request(std::string_view, const std::optional<std::string>&, std::string_view,
                                          std::string_view) override {
    return fail("not asked here");
  }
  Result<std::optional<ViewedPullRequest>> view(std::string_view) override {
    return std::optional<ViewedPullRequest>(
        ViewedPullRequest{"MERGED", "https://x/pull/7", "feature/" + std::string(kId)});
  }
};

// The project went back to merging itself while a pull request waited: once
// that pull request merged, the work is on the host's base and is not merged
// into the local base a second time. Work sent round again after that merge
// (re-opened) is released by the configured mode as usual.
TEST_F(TaskRelease, AMergedPullRequestIsReleasedOnceWhateverTheModeNow) {
  struct Case {
    const char* name;
    std::vector<std::string> events;
    std::vector<std::string> recorded;
  };
  const Case cases[] = {
      {"merged on the host",
       {"pull_request_opened", "pull_request_merged"},
       {"pull_request_opened", "pull_request_merged", "worktree_removed"}},
      {"sent round again after the merge",
       {"pull_request_opened", "pull_request_merged", "stage_looped_back"},
       {"pull_request_opened", "pull_request_merged", "stage_looped_back", "worktree_merged", "worktree_removed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.events.clear();
    add_worktree_with_work();
    for (const std::string& type : c.events) {
      state_.events.push_back({{"type", type}, {"timestamp", "2026-01-02T00:00:00Z"}, {"url", "https://x/pull/7"}});
    }
    write_state();
    const std::string main_before = git({"rev-parse", "main"});

    MergedOnHost host;
    task_store::StateEdit edit = task_store::edit_of(state_);
    ASSERT_TRUE(complete_task_release(repo_, folder_, kId, edit, nullptr, host).has_value());
    const records::StateJson written = *task_store::read_state_json(folder_);
    EXPECT_EQ(types(written), c.recorded);
    EXPECT_FALSE(written.worktree_path);
    EXPECT_FALSE(fs::exists(repo_ / ".korvane-worktrees" / std::string(kId)));
    const bool merged_here = std::find(c.recorded.begin(), c.recorded.end(), "worktree_merged") != c.recorded.end();
    EXPECT_EQ(git({"rev-parse", "main"}) != main_before, merged_here);
    if (!merged_here) {
      EXPECT_EQ(written.events.back()["reason"], "pull_request_mode");
    }
  }
}

// A task completed by pull request has no merge here to count: its figures are
// its branch's since it left the base, also when the host's merge is already on
// the local base (a merge commit or a squash, pulled since).
TEST_F(TaskRelease, APullRequestTaskGetsTheFiguresOfItsBranch) {
  struct Case {
    const char* name;
    std::vector<std::string> on_base;  // the git call that brings the host's merge here, if any
  };
  const Case cases[] = {
      {"the base has not moved", {}},
      {"merged on the host with a merge commit, pulled", {"merge", "-q", "--no-ff", "-m", "Merge pull request #7"}},
      {"squashed on the host, pulled", {"merge", "-q", "--squash"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state_.events.clear();
    auto made = worktree::create_worktree(repo_, kId, "main", std::nullopt, {});
    ASSERT_TRUE(made.has_value()) << made.error();
    state_.worktree_path = made->worktree_path.string();
    state_.worktree_base_branch = "main";
    write_text(made->worktree_path / "src/first.txt", "one\ntwo\n");
    write_text(made->worktree_path / "src/second.txt", "three\n");
    git(made->worktree_path, {"add", "-A"});
    git(made->worktree_path, {"commit", "-q", "-m", "two files"});
    // Someone else's change reached the base meanwhile: it is none of the task's figures.
    write("docs/other.md", std::string("other work: ") + c.name + "\n");
    commit_all("other work");
    const std::string main_before = git({"rev-parse", "main"});
    if (!c.on_base.empty()) {
      std::vector<std::string> args = c.on_base;
      args.push_back(branch());
      git(args);
      if (c.on_base[2] == "--squash") git({"commit", "-q", "-m", "Squashed pull request #7"});
    }
    state_.events.push_back({{"type", "pull_request_opened"},
                             {"timestamp", "2026-01-02T00:00:00Z"},
                             {"url", "https://x/pull/7"},
                             {"base_branch", "main"}});
    state_.events.push_back(
        {{"type", "pull_request_merged"}, {"timestamp", "2026-01-02T00:01:00Z"}, {"pr_url", "https://x/pull/7"}});
    write_state();

    MergedOnHost host;
    task_store::StateEdit edit = task_store::edit_of(state_);
    ASSERT_TRUE(complete_task_release(repo_, folder_, kId, edit, nullptr, host).has_value());
    const records::StateJson written = *task_store::read_state_json(folder_);
    ASSERT_EQ(types(written),
              (std::vector<std::string>{"pull_request_opened", "pull_request_merged", "worktree_removed"}));
    const nlohmann::json& merged = written.events[1];
    EXPECT_EQ(merged.value("files_changed", 0), 2) << merged;
    EXPECT_EQ(merged.value("lines_added", 0), 3) << merged;
    EXPECT_EQ(merged.value("lines_removed", -1), 0) << merged;
    EXPECT_FALSE(fs::exists(repo_ / ".korvane-worktrees" / std::string(kId)));
    // Back to the base without the task for the next case.
    git({"reset", "-q", "--hard", main_before});
  }
}

TEST_F(TaskRelease, AWorktreeThatCannotGoKeepsItsFieldsAndItsRemoteBranch) {
  make_origin();
  add_worktree_with_work();
  git(fs::path(*state_.worktree_path), {"push", "-q", "origin", branch()});
  // Uncommitted work in the worktree: the removal after the merge refuses.
  write_text(fs::path(*state_.worktree_path) / "notes.txt", "draft\n");
  ASSERT_TRUE(release().has_value());
  const records::StateJson written = *task_store::read_state_json(folder_);
  EXPECT_EQ(types(written), (std::vector<std::string>{"worktree_merged", "worktree_removed"}));
  EXPECT_EQ(written.events[1]["outcome"], "not_removed");
  EXPECT_EQ(written.worktree_base_branch, "main");
  EXPECT_TRUE(written.worktree_path);
  EXPECT_EQ(read_text(fs::path(*written.worktree_path) / "notes.txt"), "draft\n");
  EXPECT_EQ(show("main", "src/app.txt"), "one\ntwo\nthree\nfour\n");
  EXPECT_TRUE(on_origin(branch()));
}

TEST_F(TaskRelease, MetadataCommittedOnTheBaseSinceTheForkStillCountsAsMerged) {
  make_origin();
  add_worktree_with_work();
  const fs::path wt(*state_.worktree_path);
  git(wt, {"push", "-q", "origin", branch()});
  // The base records task metadata after the fork; the sync brings it into the
  // task branch with the rest of the base's project folder.
  write(".korvane/tasks/t1/state.json", "{\"phase\":2}\n");
  git({"commit", "-q", "-m", "chore(t1): task metadata", "--", ".korvane/tasks/t1/state.json"});
  auto synced = worktree::sync_worktree_with_base(repo_, kId, wt, "main", {.limits = worktree::GitTimeLimits{}});
  ASSERT_TRUE(synced.has_value()) << synced.error();
  ASSERT_TRUE(std::holds_alternative<worktree::BaseSyncSynced>(*synced));

  worktree::testing::GitCallRecorder calls;
  ASSERT_TRUE(release().has_value());
  // The base's fetch before the merge, its push, the branch's deletion.
  EXPECT_EQ(worktree::testing::expect_remote_calls_bounded(calls), 3u);
  const records::StateJson written = *task_store::read_state_json(folder_);
  EXPECT_EQ(types(written), (std::vector<std::string>{"worktree_merged", "worktree_removed", "remote_branch_deleted"}));
  EXPECT_EQ(written.events[1]["outcome"], "removed_via_git");
  EXPECT_FALSE(written.worktree_path);
  EXPECT_FALSE(written.worktree_base_branch);
  EXPECT_FALSE(fs::exists(wt));
  EXPECT_FALSE(run(repo_, {"show-ref", "--verify", "--quiet", "refs/heads/" + branch()}).success());
  EXPECT_FALSE(on_origin(branch()));
  EXPECT_EQ(show("main", "src/app.txt"), "one\ntwo\nthree\nfour\n");
}

TEST_F(TaskRelease, AMergeThatCannotBePublishedKeepsTheRemoteTaskBranch) {
  make_origin();
  add_worktree_with_work();
  git(fs::path(*state_.worktree_path), {"push", "-q", "origin", branch()});
  // origin refuses updates of main for a reason that asks for no pull request.
  const fs::path hook = origin_ / "hooks" / "update";
  write_text(hook, "#!/bin/sh\n[ \"$1\" = refs/heads/main ] && { echo 'quota exceeded' >&2; exit 1; }\nexit 0\n");
  fs::permissions(hook, fs::perms::owner_all);

  auto shell = std::make_shared<platform::HeadlessShell>();
  task_store::StateEdit edit = task_store::edit_of(state_);
  ASSERT_TRUE(complete_task_release(repo_, folder_, kId, edit, shell).has_value());
  shell->run_pending();
  const records::StateJson written = *task_store::read_state_json(folder_);
  EXPECT_EQ(types(written), (std::vector<std::string>{"worktree_merged", "base_publish_failed", "worktree_removed"}));
  EXPECT_EQ(written.events[1]["base_branch"], "main");
  EXPECT_NE(written.events[1].value("reason", "").find("quota exceeded"), std::string::npos) << written.events[1];
  EXPECT_TRUE(on_origin(branch())) << "the only copy others can reach stays";
  EXPECT_EQ(show("main", "src/app.txt"), "one\ntwo\nthree\nfour\n") << "the merge stays on the local base";
  bool warned = false;
  for (const auto& emit : shell->emits()) {
    warned =
        warned || (emit.event == "korvane:sync-toast" && emit.payload_json.find("\"warning\"") != std::string::npos &&
                   emit.payload_json.find("was kept") != std::string::npos);
  }
  EXPECT_TRUE(warned);
}

TEST_F(TaskRelease, ABaseThatOriginMovedOnIsBroughtUpToDateBeforeTheMergeSoItsPushLands) {
  make_origin();
  add_worktree_with_work();
  git(fs::path(*state_.worktree_path), {"push", "-q", "origin", branch()});
  // Another builder pushed to main a moment ago; this checkout has not fetched since.
  const fs::path other = root_ / "other";
  git(root_, {"clone", "-q", "-b", "main", origin_.string(), other.string()});
  write_text(other / "NOTES.md", "from another builder\n");
  git(other, {"add", "NOTES.md"});
  git(other, {"-c", "user.name=Other", "-c", "user.email=other@example.com", "commit", "-q", "-m", "other work"});
  git(other, {"push", "-q", "origin", "main"});
  const std::string theirs = git(other, {"rev-parse", "HEAD"});

  ASSERT_TRUE(release().has_value());
  const records::StateJson written = *task_store::read_state_json(folder_);
  EXPECT_EQ(types(written), (std::vector<std::string>{"worktree_merged", "worktree_removed", "remote_branch_deleted"}));
  EXPECT_EQ(git({"rev-parse", "main"}), git(origin_, {"rev-parse", "refs/heads/main"})) << "the merge reached origin";
  EXPECT_EQ(git({"rev-parse", "main~1"}), theirs) << "the task landed on top of the other builder's work";
  EXPECT_EQ(show("main", "NOTES.md"), "from another builder\n");
  EXPECT_EQ(show("main", "src/app.txt"), "one\ntwo\nthree\nfour\n");
}

TEST_F(TaskRelease, ChangesOfOtherWritersDuringTheMergeSurvive) {
  add_worktree_with_work();
  // An agent's tool call records an event and sets the size while git runs.
  worktree::testing::GitCallRecorder calls(
      [&](const platform::ProcessCommand& command) -> std::optional<Result<platform::ProcessResult>> {
        if (worktree::testing::starts_with_words(command, {"diff", "--name-only"})) {
          auto written = task_store::update_state_json(folder_, [](records::StateJson& current) -> Result<void> {
            current.events.push_back({{"type", "agent_note"}, {"timestamp", "2026-01-01T00:00:05Z"}});
            current.size_points = 5;
            return {};
          });
          EXPECT_TRUE(written.has_value());
        }
        return std::nullopt;
      });
  ASSERT_TRUE(release().has_value());
  const records::StateJson written = *task_store::read_state_json(folder_);
  EXPECT_EQ(types(written), (std::vector<std::string>{"agent_note", "worktree_merged", "worktree_removed"}));
  EXPECT_EQ(written.size_points, 5u);
  EXPECT_FALSE(written.worktree_base_branch);
  EXPECT_EQ(state_, written);
}

// The squash commit's title is read only from the task's own task.md: one
// that is a link (a collaborator can commit one) is not read through.
TEST_F(TaskRelease, TheSquashTitleNeverComesThroughALinkedTaskDocument) {
  add_worktree_with_work();
  write_text(root_ / "victim.md", "# Words from elsewhere\n");
  fs::create_symlink(root_ / "victim.md", folder_ / "task.md");
  ASSERT_TRUE(release().has_value());
  EXPECT_EQ(git({"log", "-1", "--format=%s", "main"}), "Complete task " + std::string(kId));
  EXPECT_EQ(read_text(root_ / "victim.md"), "# Words from elsewhere\n");
}

// The subject is the title whole: a first sentence longer than a line is
// what the builder named the task, not a description to cut.
TEST_F(TaskRelease, TheSquashTitleIsTheTasksFirstHeadingWhole) {
  const std::string title =
      "Count characters as well as words, with spaces counted or not as the caller asks, in every report";
  add_worktree_with_work();
  write_text(folder_ / "task.md", "---\nkorvane:\n  id: x\n---\n\n# " + title + "\n\nThe words around it.\n");
  ASSERT_TRUE(release().has_value());
  EXPECT_EQ(git({"log", "-1", "--format=%s", "main"}), title + " (" + std::string(kId) + ")");
}

TEST_F(TaskRelease, AFailingFinalWriteIsReturned) {
  add_worktree_with_work();
  // The state file's place is taken by a non-empty folder.
  fs::remove(folder_ / "state.json");
  write_text(folder_ / "state.json" / "blocker", "x");
  auto released = release();
  ASSERT_FALSE(released.has_value());
  EXPECT_EQ(types(state_).front(), "worktree_merged");
}

TEST_F(TaskRelease, FixNowSendsTheTaskBackWithTheFilesThatWillConflict) {
  make_origin();
  add_worktree_with_work();
  git(fs::path(*state_.worktree_path), {"push", "-q", "origin", "feature/" + std::string(kId)});
  commit_on("main", {{"src/app.txt", std::string("one\ntwo\nthree\nfive\n")}}, "base moves");
  git({"push", "-q", "origin", "main"});
  state_.status = "awaiting_merge";
  write_state();

  worktree::testing::GitCallRecorder calls;
  ASSERT_TRUE(prepare_fix_now(folder_, state_, kId, std::string("  main "), repo_, {}).has_value());
  EXPECT_EQ(worktree::testing::expect_remote_calls_bounded(calls), 1u);
  const records::StateJson written = *task_store::read_state_json(folder_);
  EXPECT_EQ(written.status, "active");
  EXPECT_EQ(written.stage, "implementation");
  ASSERT_TRUE(written.loop_back_history);
  EXPECT_EQ(written.loop_back_history->back().reason, "integrate_base");
  EXPECT_EQ(written.loop_back_history->back().detail,
            "Base advanced. Fetch origin/main, merge it into feature/" + std::string(kId) +
                ", resolve conflicts in src/app.txt, run the fast checks, commit, and re-push.");
}

TEST_F(TaskRelease, FixNowRefusesWhatItCannotRepair) {
  auto active = prepare_fix_now(folder_, state_, kId, std::nullopt, repo_, {});
  ASSERT_FALSE(active.has_value());
  EXPECT_EQ(active.error(),
            "Fix now is only available for a pull request awaiting merge (this task is 'active'). The repair may "
            "already be running.");
  state_.status = "awaiting_merge";
  auto unknown = prepare_fix_now(folder_, state_, kId, std::string(" "), repo_, {});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_TRUE(unknown.error().starts_with("Cannot repair this pull request: its base branch is unknown"));
  auto option = prepare_fix_now(folder_, state_, kId, std::string("--output=/tmp/x"), repo_, {});
  ASSERT_FALSE(option.has_value());
  EXPECT_TRUE(option.error().starts_with("Invalid base branch name")) << option.error();
}

}  // namespace
}  // namespace korvane::release
