// The briefing over real git repositories and task stores: every item checked
// key by key in reply order, the seven-day floor as git receives it, the
// overflow of changed files, and the failures that only leave items out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/rfc3339_instant.h"
#include "base/time_text.h"
#include "base/codec/record.h"
#include "knowledge/morning_briefing/briefing_fixture.h"
#include "knowledge/morning_briefing/briefing_window.h"
#include "knowledge/morning_briefing/morning_briefing.h"
#include "support/scoped_env.h"

namespace korvane::morning_briefing {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using std::chrono::hours;
using support::write_text;
using testing::BriefingRepoTest;
using worktree::testing::git_words;
using worktree::testing::GitCallRecorder;

// The expected items are ordered_json, which keeps keys as inserted and compares them in that
// order, so a reply with the right values in another key order fails too.
ordered_json task_item(const std::string& id, const std::string& stage) {
  return {{"id", "active-task-" + id},
          {"category", "active-task"},
          {"summary", "Task \"" + id + "\" is in " + stage + " stage"},
          {"detail", nullptr},
          {"target", {{"type", "task"}, {"id", id}, {"path", nullptr}}}};
}
// Id and path are passed apart because the id has its slashes turned into dashes: src/app.txt goes
// with src-app.txt.
ordered_json file_item(const std::string& id, const std::string& path) {
  return {{"id", "modified-file-" + id},
          {"category", "modified-file"},
          {"summary", path + " was modified"},
          {"detail", nullptr},
          {"target", {{"type", "file"}, {"id", nullptr}, {"path", path}}}};
}
// The id is made from the file name alone, so lock files of one name in two folders share an id
// and differ in target.path.
ordered_json lock_item(const std::string& name, const std::string& path) {
  return {{"id", "dependency-change-" + name},
          {"category", "dependency-change"},
          {"summary", name + " was updated \u2014 dependencies may have changed"},
          {"detail", nullptr},
          {"target", {{"type", "file"}, {"id", nullptr}, {"path", path}}}};
}
ordered_json commit_item(const std::string& hash, const std::string& subject) {
  return {{"id", "git-activity-" + hash},
          {"category", "git-activity"},
          {"summary", hash + " " + subject},
          {"detail", nullptr},
          {"target", nullptr}};
}

// The reply form of a briefing; generatedAt is checked for its form and then dropped.
ordered_json reply_findings(const MorningBriefing& briefing) {
  // Goes through the written text instead of the struct, so the key names, their order and the
  // nulls are checked as a caller receives them.
  const ordered_json reply = ordered_json::parse(codec::to_compact(briefing));
  EXPECT_EQ(reply.size(), 2u);
  EXPECT_EQ(reply.begin().key(), "findings");
  const std::string generated = reply.at("generatedAt").get<std::string>();
  EXPECT_TRUE(generated.ends_with("+00:00")) << generated;
  EXPECT_TRUE(parse_rfc3339(generated).has_value()) << generated;
  EXPECT_EQ(generated.find('Z'), std::string::npos) << generated;
  return reply.at("findings");
}

// The text after "--since=" of each recorded git log call.
std::vector<std::string> since_arguments(const GitCallRecorder& recorder) {
  std::vector<std::string> since;
  for (const auto& call : recorder.calls()) {
    for (const std::string& word : git_words(call)) {
      // "--since=" is 8 characters long, so substr(8) leaves the bare value. Calls without the
      // option add nothing, and the size of the result tells how many calls carried it.
      if (word.starts_with("--since=")) since.push_back(word.substr(8));
    }
  }
  return since;
}

// The parameter hides the hours type brought in above, hence the full std::chrono::hours in the
// body.
std::string hours_ago(int hours) { return rfc3339_z(std::chrono::system_clock::now() - std::chrono::hours(hours)); }

class MorningBriefingTest : public BriefingRepoTest {};

TEST_F(MorningBriefingTest, ListsActiveTasksChangedFilesLockFilesAndCommitsInReplyOrder) {
  // Two of these four are expected back: T-design is active but in another stage, and T-paused is
  // in a listed stage but not active.
  write_task("impl", "T-impl", "active", "implementation");
  write_task("rev", "T-rev", "active", "review");
  write_task("design", "T-design", "active", "design");
  write_task("paused", "T-paused", "paused", "implementation");
  write(".korvane/tasks/stray.json", "{}");
  // A task folder that is a link to one outside the store is never read through.
  write_text(root_ / "elsewhere/state.json", read(".korvane/tasks/impl/state.json"));
  // The linked folder holds a copy of impl's state, so following the link would show as a second
  // T-impl item.
  fs::create_directory_symlink(root_ / "elsewhere", tasks_dir() / "linked");

  // Ten days old: inside the thirty days asked for but before the seven-day floor, so this commit
  // and its file are missing from the expected items.
  commit_at(hours(24 * 10), {"old-only.txt"}, "Old work");
  const std::string update = commit_at(
      hours(24 * 3), {"web/package-lock.json", "package-lock.json", "src/app.txt", "docs/.korvane/x"}, "Update locks");
  const std::string bump = commit_at(hours(2), {"src/app.txt", "Cargo.lock"}, "Bump crates");
  const std::string unnamed = commit_at(hours(1), {"notes.md"}, "");

  // Starts after the commits above, so the calls it holds are those of the briefing and can be
  // checked by index.
  GitCallRecorder recorder;
  // The briefing reads the clock itself, so its floor can't be known exactly; the times taken
  // before and after the call bound it.
  const auto before = std::chrono::system_clock::now();
  const MorningBriefing briefing = gather_morning_briefing(repo_, tasks_dir(), rfc3339_z(before - hours(24 * 30)), {});
  const auto after = std::chrono::system_clock::now();

  ordered_json expected = ordered_json::array();
  // Directory iteration has no fixed order, so the expected tasks follow the order in which the
  // folder is listed here rather than a written one.
  for (const std::string& folder : listed_task_folders()) {
    if (folder == "impl") expected.push_back(task_item("T-impl", "implementation"));
    if (folder == "rev") expected.push_back(task_item("T-rev", "review"));
  }
  ASSERT_EQ(expected.size(), 2u);
  // Files run from the newest commit to the oldest and by path within a commit. src/app.txt is in
  // two commits and stays where the newer one, Bump crates, puts it. The lock files follow in the
  // order of the changed files, then the commits, newest first.
  for (const auto& item :
       {file_item("notes.md", "notes.md"), file_item("Cargo.lock", "Cargo.lock"),
        file_item("src-app.txt", "src/app.txt"), file_item("docs-.korvane-x", "docs/.korvane/x"),
        file_item("package-lock.json", "package-lock.json"),
        file_item("web-package-lock.json", "web/package-lock.json"), lock_item("Cargo.lock", "Cargo.lock"),
        lock_item("package-lock.json", "package-lock.json"), lock_item("package-lock.json", "web/package-lock.json"),
        commit_item(unnamed, ""), commit_item(bump, "Bump crates"), commit_item(update, "Update locks")}) {
    expected.push_back(item);
  }
  const ordered_json findings = reply_findings(briefing);
  ASSERT_EQ(findings.size(), expected.size()) << findings.dump(1);
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(findings[i], expected[i]) << "item " << i;

  // Thirty days back is cut to the floor, seven days before the call, in the reply form.
  const std::vector<std::string> since = since_arguments(recorder);
  // One git log for the files and one for the commits; both must get the same start, or the two
  // lists would cover different windows.
  ASSERT_EQ(since.size(), 2u);
  EXPECT_EQ(since[0], since[1]);
  EXPECT_TRUE(since[0].ends_with("+00:00")) << since[0];
  const auto floor = parse_rfc3339(since[0]);
  ASSERT_TRUE(floor) << since[0];
  EXPECT_GE(*floor, before - kLookBackFloor);
  EXPECT_LE(*floor, after - kLookBackFloor);
  // The empty pretty format leaves nothing but file names and blank lines in the output, which is
  // the input changed_paths takes.
  EXPECT_EQ(git_words(recorder.calls()[0]),
            (std::vector<std::string>{"log", "--since=" + since[0], "--name-only", "--pretty=format:"}));
  EXPECT_EQ(git_words(recorder.calls()[1]),
            (std::vector<std::string>{"log", "--oneline", "--since=" + since[0], "--no-merges", "-20"}));
}

TEST_F(MorningBriefingTest, AWindowInsideTheWeekAndTextsThatAreNoDateReachGitUnchanged) {
  // Three hours old, so it falls outside the two-hour window below and must appear neither as a
  // file nor as a commit.
  commit_at(hours(3), {"early.txt"}, "Early");
  const std::string late = commit_at(hours(1), {"late.txt"}, "Late");
  {
    GitCallRecorder recorder;
    const std::string since = hours_ago(2);
    const ordered_json findings = reply_findings(gather_morning_briefing(repo_, std::nullopt, since, {}));
    EXPECT_EQ(since_arguments(recorder), (std::vector<std::string>{since, since}));
    EXPECT_EQ(findings, (ordered_json{file_item("late.txt", "late.txt"), commit_item(late, "Late")}));
  }
  for (const std::string since : {"yesterday", "", "2026-11-17", "not a date at all"}) {
    // A fresh recorder in each round, so the two expected calls are counted for this text alone.
    GitCallRecorder recorder;
    const MorningBriefing briefing = gather_morning_briefing(repo_, std::nullopt, since, {});
    EXPECT_EQ(since_arguments(recorder), (std::vector<std::string>{since, since})) << since;
    EXPECT_FALSE(briefing.generated_at.empty());
  }
}

TEST_F(MorningBriefingTest, MoreThanTwentyChangedFilesEndInOneOverflowItemAndKeepTheirLockFiles) {
  std::vector<std::string> files;
  // The padding makes text order equal number order; without it f10.txt would sort before f2.txt
  // and files[i] would no longer match findings[i].
  for (int i = 1; i <= 24; ++i) files.push_back((i < 10 ? "f0" : "f") + std::to_string(i) + ".txt");
  files.push_back("zz/yarn.lock");  // sorts last: the 25th path
  commit_at(hours(1), files, "Many");

  const ordered_json findings = reply_findings(gather_morning_briefing(repo_, std::nullopt, hours_ago(2), {}));
  // 25 paths give 20 file items and one overflow item; with one lock file and one commit that
  // makes 23.
  ASSERT_EQ(findings.size(), 23u) << findings.dump(1);
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(findings[i], file_item(files[i], files[i]));
  // The overflow counts what got no item of its own, 25 - 20 = 5, and has no target because it
  // stands for several files.
  EXPECT_EQ(findings[20], (ordered_json{{"id", "modified-file-overflow"},
                                        {"category", "modified-file"},
                                        {"summary", "5 more files changed"},
                                        {"detail", nullptr},
                                        {"target", nullptr}}));
  // zz/yarn.lock is among the five paths without a file item, so lock files have to be looked for
  // in the whole list and not in the shortened one.
  EXPECT_EQ(findings[21], lock_item("yarn.lock", "zz/yarn.lock"));
  EXPECT_EQ(findings[22]["category"], "git-activity");
}

TEST_F(MorningBriefingTest, WithoutGitOnlyTheActiveTasksAreListed) {
  write_task("impl", "T-impl", "active", "implementation");
  // Lies within the two hours asked for, so when its items are missing below, the cause is git and
  // not an empty window.
  commit_at(hours(1), {"late.txt"}, "Late");
  // The braces wrap the single item in an array, the form of the findings it is compared with.
  const ordered_json only_task = ordered_json{task_item("T-impl", "implementation")};

  // A project folder that is no git repository.
  const fs::path plain = root_ / "plain";
  write_text(plain / ".korvane/tasks/impl/state.json", read(".korvane/tasks/impl/state.json"));
  EXPECT_EQ(reply_findings(gather_morning_briefing(plain, plain / ".korvane/tasks", hours_ago(2), {})), only_task);

  // No git program on the search path.
  fs::create_directories(root_ / "empty-bin");
  {
    // Holds for this block alone: the calls after it need git on the search path again.
    support::ScopedEnv no_git("PATH", (root_ / "empty-bin").string());
    EXPECT_EQ(reply_findings(gather_morning_briefing(repo_, tasks_dir(), hours_ago(2), {})), only_task);
  }

  // No task store (and one that cannot be listed): the git items alone.
  const ordered_json git_only = reply_findings(gather_morning_briefing(repo_, std::nullopt, hours_ago(2), {}));
  // The two are the file late.txt and its commit; T-impl is missing because no task folder was
  // passed.
  EXPECT_EQ(git_only.size(), 2u);
  // A folder that does not exist counts like no folder at all: the same items come back and no
  // error.
  EXPECT_EQ(reply_findings(gather_morning_briefing(repo_, root_ / "missing", hours_ago(2), {})), git_only);
}

}  // namespace
}  // namespace korvane::morning_briefing
