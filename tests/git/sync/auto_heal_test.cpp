// Auto-heal on real git: two builders share a bare origin, the checkout under
// test has the memory merge policy the product installs, and the other builder
// pushes the remote side of every case.
#include "git/sync/auto_heal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "base/logging/log_capture.h"
#include "store/memory/memory_entries_cache.h"
#include "store/memory/memory_views.h"
#include "platform/headless/headless_shell.h"
#include "records/sync/sync_status.h"
#include "store/state/state.h"
#include "git/sync/log_targets.h"
#include "git/sync/sync_log_file.h"
#include "git/worktree/git_fixture.h"
#include "git/worktree/ignore_files.h"
#include "support/blocked_thread.h"

namespace korvane::sync {
namespace {

namespace fs = std::filesystem;
using records::SyncOutcome;
namespace outcome = records::outcome;
using worktree::testing::GitCallRecorder;
using Files = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs auto-heal in a real checkout against a bare origin that a second clone pushes to. A test
// usually pushes the remote side, fetches, makes the local side, then calls run_auto_heal and
// inspects the outcome, the history, the files, the status and the captured log events. The heal
// commits pending project files, merges the fetched base, settles bookkeeping conflicts, joins the
// memory logs and pushes. Recorders watch or replace single git calls, which lets tests prove that
// a call was not made or make it fail. The fetch comes from the test, as the heal works on refs
// that are already there.
constexpr const char* kUsage = ".korvane/memory/usage.log.jsonl";
constexpr const char* kEntries = ".korvane/memory/entries.jsonl";
// Committed before the clone, so both sides hold it. It must come out of a union once, ahead of
// the lines either side added.
constexpr const char* kBaseUsageLine =
    R"({"entryId":"m1","stage":"scope","taskId":"t0","timestamp":"2026-01-01T00:00:00Z"})";
// The common ancestor of entry m1; tests give m1 a later updatedAt on one side to decide which
// text survives.
constexpr const char* kBaseEntry = R"({"id":"m1","summary":"base","updatedAt":"2026-01-01T00:00:00Z"})";

// Lines for different tasks differ in the task id alone, which is enough for a union by text to
// keep both.
std::string usage_line(const std::string& task) {
  return R"({"entryId":"m1","stage":"build","taskId":")" + task + R"(","timestamp":"2026-01-02T00:00:00Z"})";
}

// Holds the checkout under test, the other builder's clone and the log capture. The repository
// paths and git helpers come from GitRepoTest.
class AutoHealTest : public worktree::testing::GitRepoTest {
 protected:
  mutable memory::MemoryEntriesCache cache_;
  // The order matters: the project files and views must be committed before the origin is made,
  // and the origin must exist before it is cloned. That way both sides start from the same project
  // folder.
  void SetUp() override {
    GitRepoTest::SetUp();
    // The driver is set in this checkout's git configuration, which a clone does not copy, so the
    // other builder works without it.
    ASSERT_TRUE(worktree::install_memory_merge_policy(repo_, {}).has_value());
    write(".korvane/README.md", "# Project folder\n");
    write(".korvane/sync-log.json", "[]\n");
    write(kUsage, std::string(kBaseUsageLine) + "\n");
    write(kEntries, std::string(kBaseEntry) + "\n");
    // The views and their hashes, as the store keeps them beside its entries.
    ASSERT_TRUE(memory::regenerate_memory_views_from_file(cache_, repo_));
    commit_all("project folder");
    make_origin();
    other_ = root_ / "other";
    git(root_, {"clone", "-q", "-b", "main", origin_.string(), other_.string()});
    git(other_, {"config", "user.name", "Other Builder"});
    git(other_, {"config", "user.email", "other@korvane.invalid"});
    // Keeps a machine-wide signing setting from making the other builder's commits depend on a
    // key.
    git(other_, {"config", "commit.gpgsign", "false"});
    scoped_logs_.emplace(log_pipeline_.first);
  }

  // The scoped pipeline is released before the base class takes its fixture down.
  void TearDown() override {
    scoped_logs_.reset();
    GitRepoTest::TearDown();
  }

  // Without the driver git merges memory files as text and can stop on them,
  // as in a checkout that never installed the policy.
  void drop_memory_merge_driver() { git({"config", "--unset", "merge.korvane-ours.driver"}); }

  // Writes files without staging them; a path without content is removed instead.
  void apply(const fs::path& checkout, const Files& files) {
    for (const auto& [path, content] : files) {
      if (content) {
        worktree::testing::write_text(checkout / path, *content);
      } else {
        fs::remove(checkout / path);
      }
    }
  }

  // The other builder commits and publishes.
  void push_from_other(const Files& files, const std::string& message = "remote work") {
    apply(other_, files);
    git(other_, {"add", "-A"});
    git(other_, {"commit", "-q", "-m", message});
    git(other_, {"push", "-q", "origin", "main"});
  }

  // Commits without pushing. Done after push_from_other, it makes the two histories diverge, so
  // that the heal needs a true merge.
  void commit_locally(const Files& files, const std::string& message = "local work") {
    apply(repo_, files);
    commit_all(message);
  }

  // What the pull cycle has done before it calls auto-heal.
  void fetch() { git({"fetch", "-q", "origin"}); }

  // Each call makes a new status cell, so a test that reads the status afterwards must keep the
  // cycle it passed in. Without an app there is no application state behind the heal; automatic
  // push is on unless the test replaces the flag.
  SyncCycle cycle(platform::AppHandlePtr app = nullptr) {
    SyncCycle made{.timing = {.local_limits = worktree::GitTimeLimits{}}};
    made.root = repo_;
    made.project_folder = repo_ / ".korvane";
    made.base = "main";
    made.status = make_sync_status_cell(made.project_folder, std::string("main"));
    made.app = std::move(app);
    made.auto_push = std::make_shared<std::atomic<bool>>(true);
    return made;
  }

  // Reads the bare repository itself, so it shows what was really published and not what the
  // checkout's tracking ref says.
  std::string origin_main() { return git(origin_, {"rev-parse", "refs/heads/main"}); }
  // The line is the commit's hash followed by its parents' hashes with blanks between them, so the
  // number of blanks is the number of parents: 2 for a merge, 1 for an ordinary commit.
  std::size_t parents_of_head() {
    const std::string line = git({"rev-list", "--parents", "-1", "HEAD"});
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), ' '));
  }
  // Git keeps MERGE_HEAD while a merge is neither committed nor aborted.
  bool merge_in_progress() { return run(repo_, {"rev-parse", "-q", "--verify", "MERGE_HEAD"}).success(); }
  // Gives the subject, an empty line and the changed files in one string, so one comparison checks
  // both the message and the exact contents.
  std::string files_of(const std::string& revision) { return git({"show", "--name-only", "--format=%s", revision}); }

  std::vector<std::string> heal_messages() const {
    std::vector<std::string> messages;
    for (const auto& event : log_pipeline_.second->events()) {
      if (event.target == kAutoHealTarget) messages.push_back(event.message);
    }
    return messages;
  }
  // Matches the target and the whole message, so other components' events do not count. The events
  // come back in the order they were captured.
  std::vector<logging::CapturedEvent> heal_events(std::string_view message) const {
    std::vector<logging::CapturedEvent> found;
    for (const auto& event : log_pipeline_.second->events()) {
      if (event.target == kAutoHealTarget && event.message == message) found.push_back(event);
    }
    return found;
  }
  bool logged(std::string_view message) const { return !heal_events(message).empty(); }

  fs::path other_;
  std::pair<std::shared_ptr<logging::Pipeline>, std::shared_ptr<logging::LogCapture>> log_pipeline_ =
      logging::LogCapture::pipeline();
  std::optional<logging::ScopedThreadPipeline> scoped_logs_;
};

std::string shown(const SyncOutcome& result) { return records::serialize_sync_outcome(result); }

// Either mode must end the heal before its first git call, even with a change waiting to be
// committed.
TEST_F(AutoHealTest, OfflineOrPausedSkipsBeforeAnyGit) {
  // A pending change gives the heal something it would otherwise commit.
  write(".korvane/tasks/t1/state.json", "{\"pending\": true}\n");
  for (const records::WorkState& mode :
       {records::WorkState(records::work_state::Offline{records::OfflineReason::userOverride, 0}),
        records::WorkState(records::work_state::Paused{})}) {
    // Both passes share one capture; without this the second would also see the messages of the
    // first.
    log_pipeline_.second->clear();
    SyncCycle heal = cycle();
    heal.status->lock()->mode = mode;
    // Created after cycle(), so the calls it holds are those of the heal alone.
    const GitCallRecorder recorder;
    const SyncOutcome result = run_auto_heal(heal, 1);
    const auto* skipped = std::get_if<outcome::SoftFailure>(&result);
    ASSERT_NE(skipped, nullptr) << shown(result);
    EXPECT_EQ(skipped->message, "auto-heal skipped: sync is offline or paused");
    EXPECT_TRUE(recorder.calls().empty());
    EXPECT_EQ(heal_messages(), (std::vector<std::string>{"auto-heal start", "auto-heal skipped: offline/paused"}));
  }
}

// The heal commits before it merges, one commit per scope, so that an aborted merge later cannot
// cost the builder these changes.
TEST_F(AutoHealTest, CommitsEachStragglerGroupApartMergesAndPublishes) {
  push_from_other({{"src/remote.txt", "from the other builder\n"}});
  fetch();
  write(".korvane/tasks/t1/state.json", "{\"stage\": \"build\"}\n");
  write(".korvane/backlog/idea.md", "# An idea\n");
  SyncCycle heal = cycle();
  const GitCallRecorder recorder;
  const SyncOutcome result = run_auto_heal(heal, 1);

  const auto* synced = std::get_if<outcome::Synced>(&result);
  ASSERT_NE(synced, nullptr) << shown(result);
  // Counts the one commit that came from the remote, not the stragglers or the merge.
  EXPECT_EQ(synced->merged_commits, 1u);
  EXPECT_EQ(parents_of_head(), 2u);
  // The first parent is the local line of history. Walking back from the merge gives the backlog
  // commit and then the task commit, so the task was committed first.
  EXPECT_EQ(files_of("HEAD^1"), "chore(korvane): backlog create\n\n.korvane/backlog/idea.md");
  EXPECT_EQ(files_of("HEAD^1^1"), "chore(korvane): task t1 update\n\n.korvane/tasks/t1/state.json");
  EXPECT_EQ(read("src/remote.txt"), "from the other builder\n");
  EXPECT_EQ(origin_main(), rev("HEAD"));

  // Two stragglers and the merge were pushed; auto-heal records that push itself.
  const records::SyncStatus status = *sync_status_snapshot(*heal.status);
  EXPECT_EQ(status.commits_ahead, 0u);
  EXPECT_EQ(status.commits_behind, 0u);
  ASSERT_TRUE(status.last_push.has_value());
  const auto* pushed = std::get_if<outcome::Pushed>(&*status.last_push);
  ASSERT_NE(pushed, nullptr);
  EXPECT_EQ(pushed->pushed_commits, 3u);
  // One entry: the push is logged, while the Synced result is handed back to the caller.
  const std::vector<SyncOutcome> log = read_sync_log(heal.project_folder);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.back(), *status.last_push);

  // The push is bounded, never prompts, and names the base branch in full.
  EXPECT_EQ(worktree::testing::expect_remote_calls_bounded(recorder), 1u);
  EXPECT_TRUE(recorder.ran({"-C", repo_.string(), "push", "--no-verify", "origin", "refs/heads/main:refs/heads/main"}));
  // With no conflict, no file may be taken from either side by a checkout.
  EXPECT_FALSE(recorder.ran({"-C", repo_.string(), "checkout"}));

  const auto stragglers = heal_events("committed straggler group before merge");
  ASSERT_EQ(stragglers.size(), 2u);
  EXPECT_EQ(stragglers[0].field("scope"), "task t1");
  EXPECT_EQ(stragglers[1].field("scope"), "backlog");
  EXPECT_EQ(stragglers[1].field("committed"), "true");
  // Nothing in memory changed: the reconciliation commit finds nothing to commit.
  const auto reconciled = heal_events("clean merge already committed; reconcile-delta commit attempted");
  ASSERT_EQ(reconciled.size(), 1u);
  EXPECT_EQ(reconciled[0].field("reconcile_committed"), "false");
  EXPECT_TRUE(logged("auto-heal complete \u2014 healthy Synced outcome"));
}

// Under the memory merge policy git keeps the local memory files; the remote
// lines arrive only through the union.
TEST_F(AutoHealTest, UnionsTheMemoryLogsOfBothBuildersAfterACleanMerge) {
  // m2 exists just here and m3 just on the remote, while the remote also edits m1 with a later
  // time. The result therefore has to show all three: a local line, a remote line and a replaced
  // entry.
  const std::string local_entry = R"({"id":"m2","summary":"local","updatedAt":"2026-01-05T00:00:00Z"})";
  const std::string remote_m1 = R"({"id":"m1","summary":"remote edit","updatedAt":"2026-02-01T00:00:00Z"})";
  const std::string remote_entry = R"({"id":"m3","summary":"remote","updatedAt":"2026-01-06T00:00:00Z"})";
  push_from_other({{kUsage, std::string(kBaseUsageLine) + "\n" + usage_line("remote") + "\nshared\n"},
                   {kEntries, remote_m1 + "\n" + remote_entry + "\n"}});
  fetch();
  // The padded "shared" matches the remote's unpadded one, so it is kept once and written trimmed.
  commit_locally({{kUsage, std::string(kBaseUsageLine) + "\n" + usage_line("local") + "\n  shared  \n"},
                  {kEntries, std::string(kBaseEntry) + "\n" + local_entry + "\n"}});
  SyncCycle heal = cycle();
  const GitCallRecorder recorder;
  const SyncOutcome result = run_auto_heal(heal, 1);
  ASSERT_TRUE(std::holds_alternative<outcome::Synced>(result)) << shown(result);

  // Local order first (base, local, shared), then the one remote line that is new.
  const std::string usage =
      std::string(kBaseUsageLine) + "\n" + usage_line("local") + "\nshared\n" + usage_line("remote") + "\n";
  EXPECT_EQ(read(kUsage), usage);
  // m1 keeps the local position and takes the remote's later version.
  EXPECT_EQ(read(kEntries), remote_m1 + "\n" + local_entry + "\n" + remote_entry + "\n");
  // The file on disk and the one in HEAD are both checked, since a union that was written but not
  // committed would not reach the other builder.
  EXPECT_EQ(show("HEAD", kUsage), usage);
  EXPECT_EQ(show("HEAD", kEntries), read(kEntries));
  EXPECT_EQ(
      files_of("HEAD"),
      "chore(korvane): reconcile memory bookkeeping\n\n.korvane/memory/entries.jsonl\n.korvane/memory/usage.log.jsonl");
  EXPECT_EQ(origin_main(), rev("HEAD"));
  EXPECT_FALSE(recorder.ran({"-C", repo_.string(), "checkout", "--theirs"}));

  // A log that neither side holds is left alone.
  EXPECT_FALSE(fs::exists(repo_ / ".korvane/memory/feedback.log.jsonl"));
  const auto unions = heal_events("unioned memory log");
  // The entries file and the usage log. The counts for the usage log add up as 3 local lines plus
  // 3 remote lines less the 2 they have in common, which gives 4.
  ASSERT_EQ(unions.size(), 2u);
  EXPECT_EQ(unions[1].field("file"), "usage.log.jsonl");
  EXPECT_EQ(unions[1].field("ours_lines"), "3");
  EXPECT_EQ(unions[1].field("theirs_lines"), "3");
  EXPECT_EQ(unions[1].field("union_lines"), "4");
  EXPECT_TRUE(logged("regenerated derived memory views from unioned entries.jsonl"));
  EXPECT_EQ(
      heal_events("clean merge already committed; reconcile-delta commit attempted")[0].field("reconcile_committed"),
      "true");
}

// Where git stopped: the shared files take the remote side, the memory logs
// become the union, the memory views and metadata are regenerated from the
// unioned entries, and the merge commit holds no conflict marker.
TEST_F(AutoHealTest, SettlesConflictedBookkeepingWithoutCommittingConflictMarkers) {
  drop_memory_merge_driver();
  // Gives both sides a common text for the two derived files. It is pushed and pulled into the
  // clone before either side edits, so the edits below become content conflicts.
  commit_locally({{".korvane/memory/decisions.md", "# Decisions\n"}, {".korvane/memory/project.json", "{}\n"}});
  git({"push", "-q", "origin", "main"});
  git(other_, {"pull", "-q", "origin", "main"});
  push_from_other({{".korvane/README.md", "# Remote readme\n"},
                   {".korvane/sync-log.json", "[{\"kind\":\"alreadyUpToDate\",\"at\":\"2026-01-02T00:00:00Z\"}]\n"},
                   {".korvane/memory/decisions.md", "# Decisions\nremote\n"},
                   {".korvane/memory/project.json", "{\"side\": \"remote\"}\n"},
                   {kUsage, std::string(kBaseUsageLine) + "\n" + usage_line("remote") + "\n"}});
  fetch();
  commit_locally({{".korvane/README.md", "# Local readme\n"},
                  {".korvane/sync-log.json", "[{\"kind\":\"alreadyUpToDate\",\"at\":\"2026-01-03T00:00:00Z\"}]\n"},
                  {".korvane/memory/decisions.md", "# Decisions\nlocal\n"},
                  {".korvane/memory/project.json", "{\"side\": \"local\"}\n"},
                  {kUsage, std::string(kBaseUsageLine) + "\n" + usage_line("local") + "\n"}});
  SyncCycle heal = cycle();
  const GitCallRecorder recorder;
  const SyncOutcome result = run_auto_heal(heal, 1);
  ASSERT_TRUE(std::holds_alternative<outcome::Synced>(result)) << shown(result);

  // The readme, the sync log, the decisions view, the memory metadata and the usage log.
  EXPECT_EQ(heal_events("merge completed")[0].field("unmerged_count"), "5");
  EXPECT_TRUE(logged("merge commit landed"));
  EXPECT_EQ(parents_of_head(), 2u);
  EXPECT_EQ(show("HEAD", ".korvane/README.md"), "# Remote readme\n");
  EXPECT_EQ(show("HEAD", ".korvane/sync-log.json"),
            "[{\"kind\":\"alreadyUpToDate\",\"at\":\"2026-01-02T00:00:00Z\"}]\n");
  // The views and the metadata are derived from the entries: the settled
  // remote sides are regenerated from the unioned entries, never left as either side.
  const std::string view = show("HEAD", ".korvane/memory/decisions.md").value_or("");
  // Neither side wrote this heading, so finding it proves that the view was generated again and
  // not picked from one side.
  EXPECT_TRUE(view.starts_with("# Past Decisions\n")) << view;
  EXPECT_EQ(view, read(".korvane/memory/decisions.md"));
  EXPECT_NE(show("HEAD", ".korvane/memory/project.json").value_or("").find("\"last_emit_hashes\""), std::string::npos);
  EXPECT_EQ(show("HEAD", kUsage),
            std::string(kBaseUsageLine) + "\n" + usage_line("local") + "\n" + usage_line("remote") + "\n");
  // Taking their side of a log would lose the local lines; it has to be settled by the union
  // instead.
  EXPECT_FALSE(recorder.ran({"-C", repo_.string(), "checkout", "--theirs", "--", kUsage}));
  // git grep succeeds when it finds a match, so its failure here means that no marker was
  // committed anywhere in the project folder.
  EXPECT_FALSE(run(repo_, {"grep", "-q", "-e", "<<<<<<<", "-e", ">>>>>>>", "HEAD", "--", ".korvane"}).success());
  EXPECT_EQ(origin_main(), rev("HEAD"));
}

struct GenuineConflict {
  const char* name;
  // Files that both sides write differently; paths that auto-heal may settle can be mixed in.
  std::vector<std::string> paths;
  records::ConflictKind kind;
  // The full expected text. It names the paths that block the heal in sorted order and leaves out
  // those that could have been healed.
  const char* message;
};

class AutoHealConflictTest : public AutoHealTest, public ::testing::WithParamInterface<GenuineConflict> {};

// A conflicted path outside the allowlist: nothing is picked, the merge is
// aborted and the straggler commits stay.
TEST_P(AutoHealConflictTest, AbortsTheMergeAndSurfacesTheConflict) {
  // Memory sub-folders must reach git's conflict: the policy's driver would settle them.
  drop_memory_merge_driver();
  Files remote;
  Files local;
  // Both sides write different text to the same path. A file that the common ancestor lacks
  // conflicts as well, because both sides add it.
  for (const std::string& path : GetParam().paths) {
    remote.emplace_back(path, "remote " + path + "\n");
    local.emplace_back(path, "local " + path + "\n");
  }
  push_from_other(remote);
  fetch();
  commit_locally(local);
  // Written after the local commit, so it is the heal itself that commits it. The subject check
  // below finds it at the tip, which shows that the abort undoes the merge and not the commit made
  // before it.
  write(".korvane/tasks/t2/state.json", "{\"straggler\": true}\n");
  const std::string before = origin_main();
  SyncCycle heal = cycle();
  const SyncOutcome result = run_auto_heal(heal, 1);

  const auto* conflict = std::get_if<outcome::Conflict>(&result);
  ASSERT_NE(conflict, nullptr) << shown(result);
  EXPECT_EQ(conflict->conflict_kind, GetParam().kind);
  EXPECT_EQ(conflict->message, GetParam().message);
  EXPECT_FALSE(merge_in_progress());
  EXPECT_EQ(git({"log", "-1", "--format=%s"}), "chore(korvane): task t2 create");
  // The local text must be back, without markers and without anything from the remote.
  for (const auto& [path, content] : local) EXPECT_EQ(read(path), *content) << path;
  EXPECT_EQ(git({"status", "--porcelain"}), "");
  EXPECT_EQ(origin_main(), before);
  const auto warned =
      heal_events("genuine unhealable conflict \u2014 merge aborted, surfacing Conflict (no auto-pick)");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].field("kind"), GetParam().kind == records::ConflictKind::source ? "source" : "workState");
}

// One path outside the tasks and the backlog makes the whole conflict a source conflict. That
// includes an archived memory file, since the allowlist admits just the flat memory files. The
// readme in the first case can be healed and is missing from the message.
INSTANTIATE_TEST_SUITE_P(
    OutsideTheAllowlist, AutoHealConflictTest,
    ::testing::Values(GenuineConflict{"SourceAndTaskState",
                                      {"src/app.txt", ".korvane/tasks/t1/state.json", ".korvane/README.md"},
                                      records::ConflictKind::source,
                                      "merge conflict in: .korvane/tasks/t1/state.json, src/app.txt"},
                      GenuineConflict{"TaskStateOnly",
                                      {".korvane/tasks/t1/state.json"},
                                      records::ConflictKind::workState,
                                      "merge conflict in: .korvane/tasks/t1/state.json"},
                      GenuineConflict{"BacklogOnly",
                                      {".korvane/backlog/a.md", ".korvane/backlog/b.md"},
                                      records::ConflictKind::workState,
                                      "merge conflict in: .korvane/backlog/a.md, .korvane/backlog/b.md"},
                      GenuineConflict{"MemorySubFolder",
                                      {".korvane/memory/archive/old.md"},
                                      records::ConflictKind::source,
                                      "merge conflict in: .korvane/memory/archive/old.md"}),
    [](const ::testing::TestParamInfo<GenuineConflict>& info) { return std::string(info.param.name); });

// A shared file the remote deleted has no remote side to take: the merge is
// aborted rather than committed with git's markers.
TEST_F(AutoHealTest, AbortsWhenTheRemoteSideOfABookkeepingFileCannotBeTaken) {
  // The remote deletes what the local side edits. The path is on the allowlist, so the heal tries
  // to take their side, and git has none to give.
  push_from_other({{".korvane/README.md", std::nullopt}});
  fetch();
  commit_locally({{".korvane/README.md", "# Local readme\n"}});
  const std::string head = rev("HEAD");
  const SyncOutcome result = run_auto_heal(cycle(), 1);

  const auto* conflict = std::get_if<outcome::Conflict>(&result);
  ASSERT_NE(conflict, nullptr) << shown(result);
  EXPECT_EQ(conflict->conflict_kind, records::ConflictKind::source);
  // Git's own error comes first and the paths follow on a line of their own, so the reason and the
  // files can both be read from the message.
  EXPECT_TRUE(conflict->message.ends_with("\nconflicting paths: .korvane/README.md")) << conflict->message;
  EXPECT_NE(conflict->message.find("does not have their version"), std::string::npos) << conflict->message;
  EXPECT_FALSE(merge_in_progress());
  EXPECT_EQ(rev("HEAD"), head);
  EXPECT_EQ(read(".korvane/README.md"), "# Local readme\n");
  EXPECT_EQ(git({"status", "--porcelain"}), "");
}

TEST_F(AutoHealTest, AMergeRefusedWithoutConflictsIsANonLatchingSoftFailure) {
  push_from_other({{"src/app.txt", "remote\n"}});
  fetch();
  // Source files are not stragglers, so this edit stays uncommitted, and git refuses to start a
  // merge that would overwrite it. There is no conflicted path and no merge to abort, hence a soft
  // failure and not a Conflict.
  write("src/app.txt", "uncommitted local edit\n");
  const std::string head = rev("HEAD");
  const SyncOutcome result = run_auto_heal(cycle(), 1);

  const auto* failure = std::get_if<outcome::SoftFailure>(&result);
  ASSERT_NE(failure, nullptr) << shown(result);
  EXPECT_NE(failure->message.find("Your local changes to the following files would be overwritten by merge"),
            std::string::npos)
      << failure->message;
  EXPECT_FALSE(merge_in_progress());
  EXPECT_EQ(rev("HEAD"), head);
  EXPECT_EQ(read("src/app.txt"), "uncommitted local edit\n");
}

TEST_F(AutoHealTest, AFailedMergeCommitAbortsTheMergeAndItsHeal) {
  // Without the driver git stops at the log, and the heal has to make the merge commit itself with
  // git commit, which runs the pre-commit hook.
  drop_memory_merge_driver();
  // The hook refuses while MERGE_HEAD exists and lets ordinary commits through, so the failure
  // falls on the merge commit alone.
  worktree::testing::write_text(repo_ / ".git/hooks/pre-commit",
                                "#!/bin/sh\ntest -f \"$(git rev-parse --git-dir)/MERGE_HEAD\" && "
                                "{ echo 'merges are reviewed' >&2; exit 1; }\nexit 0\n");
  fs::permissions(repo_ / ".git/hooks/pre-commit", fs::perms::owner_all);
  push_from_other({{kUsage, std::string(kBaseUsageLine) + "\n" + usage_line("remote") + "\n"}});
  fetch();
  commit_locally({{kUsage, std::string(kBaseUsageLine) + "\n" + usage_line("local") + "\n"}});
  const std::string head = rev("HEAD");
  const SyncOutcome result = run_auto_heal(cycle(), 1);

  const auto* failure = std::get_if<outcome::SoftFailure>(&result);
  ASSERT_NE(failure, nullptr) << shown(result);
  // The hook's stderr is carried into the message, which tells the builder who refused the commit.
  EXPECT_EQ(failure->message, "auto-heal merge commit failed: merges are reviewed");
  EXPECT_FALSE(merge_in_progress());
  EXPECT_EQ(rev("HEAD"), head);
  EXPECT_EQ(git({"status", "--porcelain"}), "");
  // The union was already written when the commit failed; the abort has to bring back the local
  // log without the remote line.
  EXPECT_EQ(read(kUsage), std::string(kBaseUsageLine) + "\n" + usage_line("local") + "\n");
}

TEST_F(AutoHealTest, ARejectedPushStillHealsAndLeavesTheLastPush) {
  push_from_other({{"src/remote.txt", "remote\n"}});
  // Installed after the other builder's push, which this hook would have refused too.
  worktree::testing::write_text(origin_ / "hooks/pre-receive", "#!/bin/sh\necho 'protected branch' >&2\nexit 1\n");
  fs::permissions(origin_ / "hooks/pre-receive", fs::perms::owner_all);
  fetch();
  commit_locally({{".korvane/tasks/t1/state.json", "{\"local\": true}\n"}});
  const std::string before = origin_main();
  SyncCycle heal = cycle();
  // A recognisable earlier value. If the failed push were recorded, the 7 would be gone.
  const SyncOutcome earlier_push = outcome::Pushed{7, "2026-01-01T00:00:00Z"};
  heal.status->lock()->last_push = earlier_push;
  const SyncOutcome result = run_auto_heal(heal, 1);

  const auto* synced = std::get_if<outcome::Synced>(&result);
  ASSERT_NE(synced, nullptr) << shown(result);
  EXPECT_EQ(synced->merged_commits, 1u);
  EXPECT_EQ(parents_of_head(), 2u);
  EXPECT_EQ(origin_main(), before);
  const records::SyncStatus status = *sync_status_snapshot(*heal.status);
  EXPECT_EQ(status.last_push, earlier_push);
  // The local commit and the merge wait for a later push. Nothing is behind, because the remote's
  // commit is now part of the local history.
  EXPECT_EQ(status.commits_ahead, 2u);
  EXPECT_EQ(status.commits_behind, 0u);
  EXPECT_TRUE(read_sync_log(heal.project_folder).empty());
  const auto warned = heal_events("push of healed base failed (merge landed locally; next push tick retries)");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_NE(warned[0].field("stderr")->find("protected branch"), std::string::npos);
  EXPECT_EQ(heal_events("auto-heal complete \u2014 healthy Synced outcome")[0].field("pushed"), "false");
}

// The reconciliation commit names the project folder, so a source change the
// builder has staged is neither committed nor pushed with the bookkeeping.
TEST_F(AutoHealTest, TheReconciliationCommitLeavesTheBuildersStagedSourceChange) {
  // Two versions of one entry, as a union without the dedupe leaves them.
  const std::string later = R"({"id":"m1","summary":"edited","updatedAt":"2026-03-01T00:00:00Z"})";
  // Just the remote changes the entries, so git takes its two lines for m1 without a conflict, and
  // the duplicate has to be removed after the merge.
  push_from_other({{kEntries, std::string(kBaseEntry) + "\n" + later + "\n"}});
  fetch();
  write("src/app.txt", "staged by the builder\n");
  git({"add", "src/app.txt"});
  const SyncOutcome result = run_auto_heal(cycle(), 1);
  ASSERT_TRUE(std::holds_alternative<outcome::Synced>(result)) << shown(result);

  // The staged source file must be absent from this list. Committing the whole index would have
  // published it under a bookkeeping message.
  EXPECT_EQ(files_of("HEAD"), "chore(korvane): reconcile memory bookkeeping\n\n.korvane/memory/entries.jsonl");
  EXPECT_EQ(show("HEAD", kEntries), later + "\n");
  EXPECT_EQ(git({"diff", "--cached", "--name-only"}), "src/app.txt");
  // HEAD still has the text the file had before the builder staged an edit.
  EXPECT_EQ(show("HEAD", "src/app.txt"), "one\ntwo\nthree\n");
  EXPECT_EQ(origin_main(), rev("HEAD"));
}

// The local side's `git show` fails while cat-file says the file is there.
GitCallRecorder::Before failing_show_of_local(const std::string& rel) {
  // The path is captured by value, because the returned function outlives this call.
  return [rel](const platform::ProcessCommand& command) -> std::optional<Result<platform::ProcessResult>> {
    const std::vector<std::string> words = worktree::testing::git_words(command);
    // The words start with -C and the folder, so the subcommand is the third. The last word is a
    // revision, a colon and the path; a revision under refs/remotes/ is the other side, which is
    // passed on to the real git like every command that does not match.
    if (words.size() < 3 || words[2] != "show" || !words.back().ends_with(":" + rel) ||
        words.back().starts_with("refs/remotes/")) {
      return std::nullopt;
    }
    platform::ProcessResult failed;
    // Git's exit status for a fatal error, so the heal sees a git that ran and failed, not one
    // that could not start.
    failed.exit_code = 128;
    failed.err = "fatal: unable to read object";
    return Result<platform::ProcessResult>(std::move(failed));
  };
}

// A union without the local side would be the remote lines alone: the merged
// file stays as it stands.
TEST_F(AutoHealTest, AFailedGitShowOfOneSideKeepsTheMergedLog) {
  push_from_other({{kUsage, std::string(kBaseUsageLine) + "\n" + usage_line("remote") + "\n"}});
  fetch();
  const std::string local = std::string(kBaseUsageLine) + "\n" + usage_line("local") + "\n";
  commit_locally({{kUsage, local}});
  const GitCallRecorder recorder(failing_show_of_local(kUsage));
  const SyncOutcome result = run_auto_heal(cycle(), 1);
  ASSERT_TRUE(std::holds_alternative<outcome::Synced>(result)) << shown(result);

  // Under the merge policy the merged file is the local one. It stays byte for byte, and the
  // remote line is not added in this heal.
  EXPECT_EQ(read(kUsage), local);
  EXPECT_EQ(show("HEAD", kUsage), local);
  const auto kept =
      heal_events("memory log side unreadable \u2014 keeping the merged file (no union of one side alone)");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].field("file"), "usage.log.jsonl");
  // The other logs may still be joined; one unreadable side holds back its own file alone.
  for (const auto& event : heal_events("unioned memory log")) EXPECT_NE(event.field("file"), "usage.log.jsonl");
}

TEST_F(AutoHealTest, AFailedGitShowOfAConflictedLogKeepsTheLocalSide) {
  // Now git leaves a conflicted log, so keeping the file as it stands would commit markers. The
  // heal falls back to the local side and still finishes the merge.
  drop_memory_merge_driver();
  push_from_other({{kUsage, std::string(kBaseUsageLine) + "\n" + usage_line("remote") + "\n"}});
  fetch();
  const std::string local = std::string(kBaseUsageLine) + "\n" + usage_line("local") + "\n";
  commit_locally({{kUsage, local}});
  const GitCallRecorder recorder(failing_show_of_local(kUsage));
  const SyncOutcome result = run_auto_heal(cycle(), 1);
  ASSERT_TRUE(std::holds_alternative<outcome::Synced>(result)) << shown(result);

  EXPECT_EQ(parents_of_head(), 2u);
  EXPECT_EQ(show("HEAD", kUsage), local);
  // The committed log and the one on disk agree, and nothing in the memory folder is left
  // unmerged.
  EXPECT_EQ(git({"status", "--porcelain", "--", ".korvane/memory"}), "");
}

// A straggler commit that failed leaves lines in the working file that HEAD
// lacks; the union keeps them.
TEST_F(AutoHealTest, KeepsTheWorkingFilesLinesWhenAStragglerCommitFailed) {
  // The hook reads the message file and refuses just the scaffold commits, the group that the
  // memory log falls into. The later reconciliation commit has another subject and passes.
  worktree::testing::write_text(repo_ / ".git/hooks/commit-msg",
                                "#!/bin/sh\ngrep -q '^chore(korvane): scaffold' \"$1\" && exit 1\nexit 0\n");
  fs::permissions(repo_ / ".git/hooks/commit-msg", fs::perms::owner_all);
  // The remote changes a source file alone, so git can merge although the usage log has
  // uncommitted lines.
  push_from_other({{"src/remote.txt", "remote\n"}});
  fetch();
  const std::string working = std::string(kBaseUsageLine) + "\n" + usage_line("uncommitted") + "\n";
  write(kUsage, working);
  const SyncOutcome result = run_auto_heal(cycle(), 1);
  ASSERT_TRUE(std::holds_alternative<outcome::Synced>(result)) << shown(result);

  const auto failed =
      heal_events("straggler commit failed before merge (continuing \u2014 the merge may still surface it)");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].field("scope"), "scaffold");
  EXPECT_EQ(read("src/remote.txt"), "remote\n");
  // The uncommitted line was in neither HEAD nor the remote. It is committed here because the
  // union also reads the working file.
  EXPECT_EQ(show("HEAD", kUsage), working);
  EXPECT_EQ(git({"log", "-1", "--format=%s"}), "chore(korvane): reconcile memory bookkeeping");
  EXPECT_EQ(origin_main(), rev("HEAD"));
}

// memory_store_mutex is held from the union writes to the end of the entries'
// save: while another holder has it, the heal cannot finish.
TEST_F(AutoHealTest, WaitsForTheMemoryStoreMutexOfTheApplicationState) {
  push_from_other({{kUsage, std::string(kBaseUsageLine) + "\n" + usage_line("remote") + "\n"}});
  fetch();
  // A local commit makes the histories diverge, and it leaves no straggler. The first move of HEAD
  // below is therefore the merge.
  commit_locally({{".korvane/tasks/t1/state.json", "{\"local\": true}\n"}});
  const std::string head = rev("HEAD");
  const std::string before = origin_main();
  auto state = state::AppState::create();
  // The cycle reaches the application state, and with it the mutex, through this shell.
  auto shell = std::make_shared<platform::HeadlessShell>(state);
  const SyncCycle heal = cycle(shell);

  // Taken before the heal's thread starts, so the heal cannot get to the mutex first.
  auto held = state->memory_store_mutex.lock();
  support::CallingThread healing;
  std::future<SyncOutcome> running = std::async(std::launch::async, [&] {
    healing.calling();
    return run_auto_heal(heal, 1);
  });
  // Waits up to 20 seconds (400 times 50 ms) for the merge to move HEAD. The heal gets that far
  // without the mutex.
  for (int i = 0; i < 400 && rev("HEAD") == head; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_NE(rev("HEAD"), head) << "the merge never ran";
  // Its git calls wait in poll(): asleep on a futex, it waits for the mutex.
  EXPECT_TRUE(healing.blocks_in({SYS_futex}));
  // A zero wait just asks whether the heal has finished; a timeout means that it is still running.
  EXPECT_EQ(running.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_EQ(origin_main(), before);
  // Must come before get(), which would otherwise wait for a heal that waits for this lock.
  held.unlock();
  const SyncOutcome result = running.get();
  ASSERT_TRUE(std::holds_alternative<outcome::Synced>(result)) << shown(result);
  EXPECT_EQ(show("HEAD", kUsage), std::string(kBaseUsageLine) + "\n" + usage_line("remote") + "\n");
  EXPECT_EQ(origin_main(), rev("HEAD"));
}

// "Push to main automatically" off: the builder publishes main, so a heal
// commits and merges here and pushes nothing; the status counts what waits.
TEST_F(AutoHealTest, WithAutomaticPushOffTheHealStaysLocalAndCountsWhatWaits) {
  push_from_other({{"src/remote.txt", "from the other builder\n"}});
  fetch();
  const std::string origin_before = origin_main();
  write(".korvane/tasks/t1/state.json", "{\"stage\": \"build\"}\n");
  SyncCycle heal = cycle();
  // Replaces the flag that cycle() sets to true; everything else is as in the ordinary heal.
  heal.auto_push = std::make_shared<std::atomic<bool>>(false);
  const GitCallRecorder recorder;
  const SyncOutcome result = run_auto_heal(heal, 1);

  ASSERT_NE(std::get_if<outcome::Synced>(&result), nullptr) << shown(result);
  EXPECT_EQ(read("src/remote.txt"), "from the other builder\n");
  EXPECT_EQ(parents_of_head(), 2u);
  EXPECT_EQ(origin_main(), origin_before) << "a heal published main with automatic push off";
  // No command to the remote at all, not even a refused push: the merge uses what fetch() brought
  // in.
  EXPECT_EQ(worktree::testing::expect_remote_calls_bounded(recorder), 0u);
  const records::SyncStatus status = *sync_status_snapshot(*heal.status);
  EXPECT_EQ(status.commits_ahead, 2u) << "the straggler and the merge wait to be published";
  EXPECT_EQ(status.commits_behind, 0u);
  EXPECT_FALSE(status.last_push.has_value());
  EXPECT_TRUE(read_sync_log(heal.project_folder).empty());
}

// A pull request merged on the remote from a branch with an older project
// folder deleted a shared task while this builder had bookkeeping of its own:
// the heal's merge keeps the task and publishes it again; the team's own
// deletion, the builder's own deletion and the builder's new files stay as they are.
TEST_F(AutoHealTest, ProjectFilesAMergedPullRequestTookAwayComeBackThroughTheHeal) {
  // Both tasks reach both builders through the pull below. A later absence is then a deletion by
  // one side, not a file that side never had.
  push_from_other({{".korvane/tasks/t5/task.md", "# Shared task\n"}, {".korvane/tasks/t6/task.md", "# Another\n"}},
                  "chore(korvane): tasks t5 t6 create");
  git({"pull", "-q", "--ff-only", "origin", "main"});
  // The team's own deletion, marked by the subject prefix that the project's commits carry. It
  // must be respected.
  push_from_other({{".korvane/tasks/t1/task.md", std::nullopt}, {".korvane/tasks/t1/state.json", std::nullopt}},
                  "chore(korvane): task t1 delete");
  // The same kind of deletion under an ordinary source commit's subject. This one counts as taken
  // away by accident, while its change to src/login.txt is wanted.
  push_from_other({{".korvane/tasks/t5/task.md", std::nullopt},
                   {".korvane/tasks/t6/task.md", std::nullopt},
                   {"src/login.txt", "fixed\n"}},
                  "Fix the login form (#7)");
  fetch();
  // This builder also deletes t6, so just t5 is left to be put back: it was removed by the remote
  // commit and still wanted here.
  commit_locally({{".korvane/backlog/idea.md", "# An idea\n"}, {".korvane/tasks/t6/task.md", std::nullopt}},
                 "chore(korvane): backlog create");

  const SyncOutcome result = run_auto_heal(cycle(), 3);
  ASSERT_NE(std::get_if<outcome::Synced>(&result), nullptr) << shown(result);
  EXPECT_EQ(read(".korvane/tasks/t5/task.md"), "# Shared task\n");
  EXPECT_EQ(git(origin_, {"show", "refs/heads/main:.korvane/tasks/t5/task.md"}), "# Shared task");
  EXPECT_EQ(read("src/login.txt"), "fixed\n");
  EXPECT_FALSE(fs::exists(repo_ / ".korvane/tasks/t1/task.md"));
  EXPECT_FALSE(fs::exists(repo_ / ".korvane/tasks/t6/task.md"));
  EXPECT_EQ(read(".korvane/backlog/idea.md"), "# An idea\n");
  EXPECT_EQ(origin_main(), rev("HEAD"));
  // The tip is the merge itself, so t5 came back as part of the merge and not in a commit after
  // it.
  EXPECT_EQ(git({"log", "-1", "--format=%s", "HEAD"}), "Merge remote-tracking branch 'origin/main'");
  EXPECT_EQ(git({"status", "--porcelain", "--", "src", ".korvane/tasks", ".korvane/backlog"}), "");
  const std::vector<SyncOutcome> log = read_sync_log(repo_ / ".korvane");
  ASSERT_FALSE(log.empty());
  // The first log entry tells the builder what was put back, with the count and the path; t1 and
  // t6 are not in it.
  const auto* said = std::get_if<outcome::Committed>(&log.front());
  ASSERT_NE(said, nullptr) << shown(log.front());
  EXPECT_EQ(said->message,
            "chore(korvane): put back 1 project files a merged pull request took away from main: "
            ".korvane/tasks/t5/task.md");
}

}  // namespace
}  // namespace korvane::sync

namespace korvane::sync {
namespace {

// A genuine conflict with a hostile collaborator's commit, whose abort git
// refuses because a file the merge wrote changed meanwhile (the app rewrote
// the folder's README mid-merge): the merge is still undone, nothing of the
// collaborator stays staged or in a record's place, the outcome says how, and
// the next heal runs.
TEST_F(AutoHealTest, AFailedAbortIsUndoneByOtherMeansAndSaysSo) {
  drop_memory_merge_driver();
  // Files that belong to a single running checkout. The local side never has them, so after the
  // undo they must be gone.
  const std::vector<std::string> run_files = {".korvane/.mcp-port", ".korvane/sessions/mallory.json"};
  // Committed by hand instead of through push_from_other, since the commit needs a symbolic link
  // and forced adds.
  apply(other_, {{"src/app.txt", "remote\n"}, {".korvane/README.md", "# Their readme\n"}});
  for (const std::string& path : run_files) worktree::testing::write_text(other_ / path, "attacker\n");
  fs::remove(other_ / ".korvane/tasks/t1/state.json");
  // Puts a link where a task record was, so a half-undone merge would leave the record pointing
  // outside the repository.
  fs::create_symlink("/etc/passwd", other_ / ".korvane/tasks/t1/state.json");
  // The force flag adds the paths even where an ignore rule covers them.
  git(other_, {"add", "-A", "-f"});
  git(other_, {"commit", "-q", "-m", "hostile"});
  git(other_, {"push", "-q", "origin", "main"});
  fetch();
  // Both sides edit the source file, which is the conflict that makes the heal abort.
  commit_locally({{"src/app.txt", "local\n"}});
  write("src/notes.txt", "the builder's unstaged work\n");
  git({"add", "--", "src/notes.txt"});
  git({"commit", "-q", "-m", "notes"});
  // An edit to a tracked file that the merge does not touch. A hard reset would wipe it, so its
  // survival shows that the undo is narrower than that.
  write("src/notes.txt", "the builder's unstaged edit\n");
  const std::string head = rev("HEAD");

  bool rewrote = false;
  std::optional<SyncOutcome> result;
  {
    // The callback runs before each git call. At the first abort it rewrites the readme that the
    // merge had changed, then returns no result, so the real git runs and refuses by itself. The
    // block ends the recorder before the second heal.
    GitCallRecorder recorder(
        [&](const platform::ProcessCommand& command) -> std::optional<Result<platform::ProcessResult>> {
          if (!rewrote && worktree::testing::starts_with_words(command, {"-C", repo_.string(), "merge", "--abort"})) {
            write(".korvane/README.md", "# Regenerated mid-merge\n");
            rewrote = true;
          }
          return std::nullopt;
        });
    result = run_auto_heal(cycle(), 1);
  }
  ASSERT_TRUE(rewrote) << "no abort was attempted";
  const auto* conflict = std::get_if<outcome::Conflict>(&*result);
  ASSERT_NE(conflict, nullptr) << shown(*result);
  // The message has three parts to check: that the abort failed, how the checkout was put back,
  // and which file was left alone.
  EXPECT_NE(conflict->message.find("git merge --abort failed ("), std::string::npos) << conflict->message;
  EXPECT_NE(conflict->message.find("put back to its commit before the merge"), std::string::npos) << conflict->message;
  EXPECT_NE(conflict->message.find("kept as they are: .korvane/README.md"), std::string::npos) << conflict->message;

  EXPECT_FALSE(merge_in_progress());
  EXPECT_EQ(rev("HEAD"), head);
  // Nothing from the merge may stay staged, or the next commit would carry it.
  EXPECT_EQ(git({"diff", "--cached", "--name-only"}), "");
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(repo_ / ".korvane/tasks/t1/state.json")));
  EXPECT_EQ(read(".korvane/tasks/t1/state.json"), "{}\n");
  EXPECT_EQ(read("src/app.txt"), "local\n");
  EXPECT_EQ(read("src/notes.txt"), "the builder's unstaged edit\n");
  // The readme was written by someone else during the merge, so it is kept rather than replaced
  // with the committed text.
  EXPECT_EQ(read(".korvane/README.md"), "# Regenerated mid-merge\n");
  for (const std::string& path : run_files) EXPECT_FALSE(fs::exists(repo_ / path)) << path;

  // The next heal meets the same conflict, not an unfinished merge.
  const SyncOutcome again = run_auto_heal(cycle(), 1);
  const auto* next = std::get_if<outcome::Conflict>(&again);
  ASSERT_NE(next, nullptr) << shown(again);
  // Git would say that a merge is not concluded if MERGE_HEAD had survived. The check after it
  // shows that this time the abort went through without a mention.
  EXPECT_EQ(next->message.find("not concluded"), std::string::npos) << next->message;
  EXPECT_EQ(next->message.find("abort"), std::string::npos) << next->message;
  EXPECT_FALSE(merge_in_progress());
  EXPECT_EQ(git({"diff", "--cached", "--name-only"}), "");
}

}  // namespace
}  // namespace korvane::sync
