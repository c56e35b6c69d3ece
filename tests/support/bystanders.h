// Processes korvane did not start, beside a containment test: a sweep, a
// reaper or a guardian must end what is provably its own and signal nothing
// else. Started here before the case (so that how each ended is known), each
// a kind that a loose proof would take for korvane's: a group without marks
// whose leader has exited (its session id names no process, free to be
// mistaken for a reaper's), one in a session of its own without marks, ones
// carrying the run mark of another live run here, of a run in another pid
// namespace, of another boot, a mark that does not read, a session mark alone,
// and, where the test runs as root, another user's carrying the mark of a run
// that has ended here. Each is up once its start pipe closes: the exec closed
// it, or the group's leader wrote its member's pid and exited. In a test's own
// pid namespace every other process in sight is noted at the start too: none
// of them may be left stopped at the end (the kill rounds stop what they are
// about to kill).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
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
    const std::string here = std::to_string(platform::own_pid_namespace().value_or(0)) + "-" + platform::own_boot();
    const std::string elsewhere = std::to_string(::getpid()) + "-1-0a1b2c3d-" +
                                  std::to_string(platform::own_pid_namespace().value_or(0) + 1) + "-" +
                                  platform::own_boot();
    const std::string earlier_boot = std::to_string(::getpid()) + "-1-0a1b2c3d-" +
                                     std::to_string(platform::own_pid_namespace().value_or(0)) + "-" +
                                     std::string(32, platform::own_boot().starts_with("0") ? '1' : '0');

    start_group_whose_leader_exited();
    // Another application runs here: its run is live, whatever its marks say of a session.
    const Started application = start("a process without marks in a session of its own", {});
    const std::string live_run =
        std::to_string(application.pid) + "-" + std::to_string(application.start_time) + "-5e5e5e5e-" + here;
    start("a process of another application's live run here",
          {"KORVANE_RUN=" + live_run, "KORVANE_SESSION=01jz00000000000000000000yy"});
    start("a process of a run in another pid namespace", {"KORVANE_RUN=" + elsewhere});
    start("a process of a run of another boot", {"KORVANE_RUN=" + earlier_boot});
    start("a process whose run mark does not read", {"KORVANE_RUN=12-x-0a1b2c3d"});
    start("a process carrying a session mark alone", {"KORVANE_SESSION=01jz00000000000000000000zz"});
    if (::geteuid() == 0) {
      // A pid that ran here with another start time: the run has provably ended, but not for this user.
      const std::string ended_run = std::to_string(::getpid()) + "-1-0a1b2c3d-" + here;
      start("another user's process of a run that ended here", {"KORVANE_RUN=" + ended_run}, 65534);
    }
  }
  ~Bystanders() {
    for (const Started& started : started_) {
      const auto entry = platform::read_proc_entry(started.pid);
      if (entry && entry->start_time == started.start_time) ::kill(started.pid, SIGKILL);
      if (started.child) ::waitpid(started.pid, nullptr, 0);
    }
  }
  Bystanders(const Bystanders&) = delete;
  Bystanders& operator=(const Bystanders&) = delete;

  // The session id of the group whose leader has exited: no process has that pid.
  pid_t session_without_leader() const { return free_session_; }

  // Each started one still runs as started and is not stopped, and no other
  // process noted at the start is stopped now that was not then; each that is
  // not is named.
  ::testing::AssertionResult untouched() const {
    std::string why;
    for (const Started& started : started_) {
      const auto entry = platform::read_proc_entry(started.pid);
      const std::string who = " " + started.what + " (pid " + std::to_string(started.pid) + ")";
      if (!entry || entry->start_time != started.start_time || platform::is_ended_state(entry->state))
        why += who + " was ended;";
      else if (entry->state == 'T' || entry->state == 't')
        why += who + " was stopped;";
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
  struct Started {
    pid_t pid = 0;
    std::uint64_t start_time = 0;
    std::string what;
    // A child of this process (waited for at the end); the group's member is not.
    bool child = true;
  };

  // The start pipe: its write end closes on exec (or when the leader exits).
  static std::optional<std::pair<int, int>> start_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    return std::pair{ends[0], ends[1]};
  }

  // Reads the pipe to its end: what was written there.
  static std::string read_to_end(int fd) {
    std::string text;
    char buffer[64];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
      if (got < 0) {
        if (errno == EINTR) continue;
        break;
      }
      text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
  }

  Started start(const std::string& what, std::vector<std::string> environment,
                std::optional<uid_t> as_user = std::nullopt) {
    std::vector<char*> entries;
    for (auto& entry : environment) entries.push_back(entry.data());
    entries.push_back(nullptr);
    const auto pipe = start_pipe();
    EXPECT_TRUE(pipe) << "no start pipe for " << what;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setsid();
      if (as_user && (::setgroups(0, nullptr) != 0 || ::setgid(*as_user) != 0 || ::setuid(*as_user) != 0)) _exit(126);
      ::execle("/bin/sleep", "sleep", "300", nullptr, entries.data());
      _exit(127);
    }
    if (pipe) {
      ::close(pipe->second);
      (void)read_to_end(pipe->first);
    }
    const auto entry = platform::read_proc_entry(pid);
    EXPECT_TRUE(entry && !platform::is_ended_state(entry->state)) << what << " did not start";
    started_.push_back({pid, entry ? entry->start_time : 0, what, true});
    return started_.back();
  }

  // A leader in a session of its own starts a member there, writes its pid and
  // exits; the leader is reaped here, so its pid, the session's id, is free.
  void start_group_whose_leader_exited() {
    const std::string what = "a member without marks of a group whose leader exited";
    const auto pipe = start_pipe();
    ASSERT_TRUE(pipe) << "no start pipe for " << what;
    const pid_t leader = ::fork();
    if (leader == 0) {
      ::setsid();
      if (::dup2(pipe->second, 3) != 3) _exit(126);
      char* no_marks[] = {nullptr};
      ::execle("/bin/sh", "sh", "-c", "/bin/sleep 300 </dev/null >/dev/null 2>&1 3>&- & echo $! >&3", nullptr,
               no_marks);
      _exit(127);
    }
    ::close(pipe->second);
    const std::string written = read_to_end(pipe->first);
    ::waitpid(leader, nullptr, 0);
    const pid_t member = static_cast<pid_t>(std::atol(written.c_str()));
    const auto entry = member > 0 ? platform::read_proc_entry(member) : std::nullopt;
    ASSERT_TRUE(entry && !platform::is_ended_state(entry->state)) << what << " did not start: " << written;
    EXPECT_EQ(entry->session, leader);
    free_session_ = leader;
    started_.push_back({member, entry->start_time, what, false});
  }

  std::vector<Started> started_;
  pid_t free_session_ = 0;
  std::map<pid_t, std::uint64_t> seen_;
  std::map<pid_t, bool> was_stopped_;
};

}  // namespace korvane::support
