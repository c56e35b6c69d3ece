// A real git project for the briefing tests: the fixture's first commit moved
// 40 days back, helpers that commit at a chosen age, and task folders with a
// chosen status and stage.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "git/worktree/git_fixture.h"

namespace korvane::morning_briefing::testing {

namespace fs = std::filesystem;
using std::chrono::hours;

class BriefingRepoTest : public worktree::testing::GitRepoTest {
 protected:
  void SetUp() override {
    GitRepoTest::SetUp();
    git(repo_, {"commit", "-q", "--amend", "--no-edit", "--date", git_date(hours(24 * 40))}, dated(hours(24 * 40)));
  }

  // "@<seconds> +0000" for the time `age` before now.
  static std::string git_date(hours age) {
    const auto at = std::chrono::system_clock::now() - age;
    return "@" + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count()) +
           " +0000";
  }
  static std::vector<std::pair<std::string, std::string>> dated(hours age) {
    return {{"GIT_AUTHOR_DATE", git_date(age)}, {"GIT_COMMITTER_DATE", git_date(age)}};
  }

  // Writes each file with `content`, commits them all `age` before now and
  // answers the commit's abbreviated hash as `git log --oneline` shows it.
  std::string commit_at(hours age, const std::vector<std::string>& files, const std::string& subject,
                        const std::string& content = "changed\n") {
    for (const auto& file : files) write(file, content + subject + "\n");
    git({"add", "-A"});
    git(repo_, {"commit", "-q", "--allow-empty-message", "-m", subject}, dated(age));
    return git({"log", "-1", "--format=%h"});
  }

  // A task folder below .korvane/tasks with a readable state.json.
  void write_task(const std::string& folder, const std::string& id, const std::string& status,
                  const std::string& stage) {
    write(".korvane/tasks/" + folder + "/state.json",
          R"({"id":")" + id + R"(","status":")" + status + R"(","stage":")" + stage +
              R"(","phase":1,"totalPhases":1,"createdAt":"2026-01-01T00:00:00Z",)"
              R"("updatedAt":"2026-01-01T00:00:00Z","events":[]})");
  }

  fs::path tasks_dir() const { return repo_ / ".korvane" / "tasks"; }

  // The task folder names in the order the store folder lists them.
  std::vector<std::string> listed_task_folders() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tasks_dir())) names.push_back(entry.path().filename().string());
    return names;
  }
};

}  // namespace korvane::morning_briefing::testing
