// Processes korvane did not start, beside a containment test: a sweep, a
// reaper or a guardian must end what is provably its own and signal nothing
// else. Started here (so that how each ended is known): one without marks in
// a session of its own, one carrying the run mark of a run in another pid
// namespace, one of another boot, one whose run mark does not read, and one
// carrying a session mark alone. In a test's own pid namespace every other
// process in sight is noted at the start too: none of them may be left
// stopped at the end (the kill rounds stop what they are about to kill).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/proc_table.h"
#include "platform/containment/run_marks.h"
#include "support/namespace_host.h"
#include "support/session_processes.h"
#include "support/text_files.h"

namespace korvane::support {

class Bystanders {
 public:
  Bystanders() {
    const auto table = platform::scan_processes();
    const auto own = platform::with_descendants(table, {::getpid()});
    // Outside a namespace of its own the machine's processes come and go, and stop, for reasons of their own.
    if (in_own_pid_namespace_run())
      for (const auto& [pid, entry] : table)
        if (!own.contains(pid) && !platform::is_ended_state(entry.state)) {
          seen_.emplace(pid, entry.start_time);
          if (entry.state == 'T' || entry.state == 't') was_stopped_.emplace(pid, true);
        }
    const std::string elsewhere = std::to_string(::getpid()) + "-1-0a1b2c3d-" +
                                  std::to_string(platform::own_pid_namespace().value_or(0) + 1) + "-" +
                                  platform::own_boot();
    const std::string earlier_boot = std::to_string(::getpid()) + "-1-0a1b2c3d-" +
                                     std::to_string(platform::own_pid_namespace().value_or(0)) + "-" +
                                     std::string(32, platform::own_boot().starts_with("0") ? '1' : '0');
    for (const std::vector<std::string>& environment :
         std::vector<std::vector<std::string>>{{},
                                               {"KORVANE_RUN=" + elsewhere},
                                               {"KORVANE_RUN=" + earlier_boot},
                                               {"KORVANE_RUN=12-x-0a1b2c3d"},
                                               {"KORVANE_SESSION=01jz00000000000000000000zz"}})
      started_.push_back(start(environment));
    for (pid_t pid : started_)
      eventually([&] { return read_text("/proc/" + std::to_string(pid) + "/cmdline").starts_with("sleep"); });
  }
  ~Bystanders() {
    for (pid_t pid : started_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  Bystanders(const Bystanders&) = delete;
  Bystanders& operator=(const Bystanders&) = delete;

  // Each started one still runs and is not stopped, and no other process
  // noted at the start is stopped now that was not then.
  ::testing::AssertionResult untouched() const {
    std::string why;
    for (pid_t pid : started_) {
      auto entry = platform::read_proc_entry(pid);
      if (!entry || platform::is_ended_state(entry->state))
        why += " bystander " + std::to_string(pid) + " was ended;";
      else if (entry->state == 'T' || entry->state == 't')
        why += " bystander " + std::to_string(pid) + " was stopped;";
    }
    for (const auto& [pid, start_time] : seen_) {
      auto entry = platform::read_proc_entry(pid);
      if (entry && entry->start_time == start_time && (entry->state == 'T' || entry->state == 't') &&
          !was_stopped_.contains(pid))
        why += " process " + std::to_string(pid) + " korvane did not start was stopped;";
    }
    if (why.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
  }

 private:
  static pid_t start(std::vector<std::string> environment) {
    std::vector<char*> entries;
    for (auto& entry : environment) entries.push_back(entry.data());
    entries.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setsid();
      ::execle("/bin/sleep", "sleep", "300", nullptr, entries.data());
      _exit(127);
    }
    return pid;
  }

  std::vector<pid_t> started_;
  std::map<pid_t, std::uint64_t> seen_;
  std::map<pid_t, bool> was_stopped_;
};

}  // namespace korvane::support
