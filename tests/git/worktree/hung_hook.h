// A hook of a real repository that hangs: it records its pid and process
// group, then sleeps far longer than any test's git time limit. The tests
// check that what ran it gave up with a clear error and that nothing of the
// hook's process group is left running.
#pragma once

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "store/app_services/timings.h"
#include "support/text_files.h"

namespace korvane::worktree::testing {

class HungHook {
 public:
  // Installs `name` in <repo>/.git/hooks, recording into `record_dir`. With
  // `once`, only its first run hangs; later runs pass at once.
  HungHook(const std::filesystem::path& repo, const std::string& name, const std::filesystem::path& record_dir,
           bool once = false)
      : record_(record_dir / (name + ".hung")) {
    const std::filesystem::path hook = repo / ".git" / "hooks" / name;
    std::filesystem::create_directories(hook.parent_path());
    const std::string marker = (record_dir / (name + ".ran")).string();
    std::string body = "#!/bin/sh\n";
    if (once) body += "mkdir '" + marker + "' 2>/dev/null || exit 0\n";
    // Field 5 of /proc/<pid>/stat is the process group ("sh" has no blank in its name).
    body += "echo \"$$ $(cut -d' ' -f5 /proc/$$/stat)\" >> '" + record_.string() + "'\nsleep 60\n";
    support::write_text(hook, body);
    std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
  }

  bool started() const { return std::filesystem::exists(record_); }

  // Waits (a little) until the hook has started.
  bool wait_started() const {
    for (int i = 0; i < 2000 && !started(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return started();
  }

  // `limits` counting on a clock that stands still until this hook has started,
  // then stands an hour on: the git calls before the hung one cannot run out of
  // time however busy the machine, the hung one does as soon as its hook runs,
  // and those after it start on the moved clock with their whole limit ahead.
  app_services::GitTimeLimits outlasted(app_services::GitTimeLimits limits) const {
    limits.clock = [record = record_, at = std::chrono::steady_clock::now()] {
      return std::filesystem::exists(record) ? at + std::chrono::hours(1) : at;
    };
    return limits;
  }

  // True when the hook ran and no process of its group is still running (a
  // zombie awaiting its reaper counts as ended); waits a little for a kill to land.
  bool group_gone() const {
    std::istringstream lines(support::read_text(record_));
    std::string pid, group;
    if (!(lines >> pid >> group)) return false;
    for (int i = 0; i < 200; ++i) {
      if (!group_running(std::stol(group))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  static bool group_running(long group) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat_file(entry.path() / "stat");
      std::string text;
      if (!std::getline(stat_file, text)) continue;
      const auto close = text.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream fields(text.substr(close + 1));
      std::string state;
      long parent = 0, process_group = 0;
      if (fields >> state >> parent >> process_group && process_group == group && state != "Z") return true;
    }
    return false;
  }

  std::filesystem::path record_;
};

}  // namespace korvane::worktree::testing
