// Process trees of terminal sessions: /proc scans by session id and parent pid,
// stop-then-kill rounds, the leader's pidfd, and the optional session cgroup.
#include "platform/containment/process_tree.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/io_error.h"
#include "platform/containment/own_children.h"
#include "platform/proc_table.h"
#include "platform/containment/run_marks.h"

// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Enough for any tree that stops forking once stopped; a process stuck in the
// kernel can outlast them all, and is then left to the caller's wait.
constexpr int kKillRounds = 50;
constexpr auto kBetweenRounds = 1ms;
constexpr auto kTreeExitPoll = 50ms;
// The reaper ends its tree in a few milliseconds; past this one it is stuck,
// and the scans go on without it.
constexpr int kReaperEndLimitMs = 3000;
// Killed members leave the session cgroup once they have died; on a busy
// machine that takes a while, and an empty folder left behind stays for good.
constexpr int kCgroupEmptyLimitMs = 3000;

int exit_code_of(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return info.si_status;
  return 128 + info.si_status;
}

bool pidfd_ready(int pidfd, int timeout_ms) {
  pollfd watched{.fd = pidfd, .events = POLLIN, .revents = 0};
  int ready;
  do {
    ready = ::poll(&watched, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

void write_text(const fs::path& file, std::string_view text) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)!::write(fd, text.data(), text.size());
  ::close(fd);
}

// This process's place in the unified hierarchy.
std::optional<fs::path> own_cgroup_folder() {
  auto mount_point = unified_cgroup_mount();
  if (!mount_point) return std::nullopt;
  std::ifstream groups("/proc/self/cgroup");
  for (std::string line; std::getline(groups, line);)
    if (line.starts_with("0::")) return fs::path(mount_point->string() + line.substr(3));
  return std::nullopt;
}

// Whether the cgroup holds no process (also when it can no longer be read).
bool cgroup_empty(int events) {
  char text[256];
  const ssize_t read = ::pread(events, text, sizeof text - 1, 0);
  if (read <= 0) return true;
  text[read] = '\0';
  return std::string_view(text, static_cast<std::size_t>(read)).find("populated 1") == std::string_view::npos;
}

// Waits at most `limit_ms` for the cgroup to hold no process: the kernel wakes
// a poll on its events file at each change of them.
void wait_cgroup_empty(const fs::path& cgroup, int limit_ms) {
  const int events = ::open((cgroup / "cgroup.events").c_str(), O_RDONLY | O_CLOEXEC);
  if (events < 0) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!cgroup_empty(events)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) break;
    pollfd watched{.fd = events, .events = POLLPRI, .revents = 0};
    if (::poll(&watched, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
  }
  ::close(events);
}

}  // namespace

std::optional<fs::path> unified_cgroup_mount() {
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    auto separator = line.find(" - ");
    if (separator == std::string::npos || line.compare(separator + 3, 8, "cgroup2 ") != 0) continue;
    // Fields: id parent major:minor root mount-point ...
    std::size_t start = 0;
    for (int field = 0; field < 4 && start != std::string::npos; ++field) start = line.find(' ', start) + 1;
    auto end = line.find(' ', start);
    if (start == 0 || end == std::string::npos) continue;
    return fs::path(line.substr(start, end - start));
  }
  return std::nullopt;
}

std::optional<fs::path> make_session_cgroup(std::string_view name) {
  auto own = own_cgroup_folder();
  if (!own) return std::nullopt;
  fs::path folder = *own / std::string(name);
  if (::mkdir(folder.c_str(), 0755) != 0) return std::nullopt;
  if (::access((folder / "cgroup.kill").c_str(), W_OK) != 0 || ::access((folder / "cgroup.procs").c_str(), W_OK) != 0) {
    ::rmdir(folder.c_str());
    return std::nullopt;
  }
  return folder;
}

Result<std::unique_ptr<ProcessTree>> ProcessTree::adopt(pid_t leader, std::optional<fs::path> cgroup) {
  return adopt(leader, std::move(cgroup), {});
}

Result<std::unique_ptr<ProcessTree>> ProcessTree::adopt(pid_t leader, std::optional<fs::path> cgroup,
                                                        ReaperLink reaper) {
  int pidfd = ::pidfd_open(leader, 0);
  if (pidfd < 0) {
    auto error = io_error_text(errno);
    if (cgroup) ::rmdir(cgroup->c_str());
    if (reaper.lifeline >= 0) ::close(reaper.lifeline);
    if (reaper.record) ::unlink(reaper.record->c_str());
    return fail("Failed to open a pidfd: " + error);
  }
  register_own_child(leader);
  watch_descendants(leader);
  return std::unique_ptr<ProcessTree>(new ProcessTree(leader, pidfd, std::move(cgroup), std::move(reaper)));
}

ProcessTree::~ProcessTree() {
  kill_tree();
  (void)reap();
  ::close(pidfd_);
  if (reaper_.lifeline >= 0) ::close(reaper_.lifeline);
  forget_descendants(leader_);
  end_cgroup();
}

void ProcessTree::end_cgroup() {
  std::lock_guard held(mutex_);
  end_cgroup_locked();
}

// Whatever is still in the session cgroup is the session's own (only this
// process put anything there), so it is ended whatever became of the leader.
void ProcessTree::end_cgroup_locked() {
  if (!cgroup_ || cgroup_removed_) return;
  write_text(*cgroup_ / "cgroup.kill", "1");
  wait_cgroup_empty(*cgroup_, kCgroupEmptyLimitMs);
  cgroup_removed_ = ::rmdir(cgroup_->c_str()) == 0 || errno == ENOENT;
}

bool ProcessTree::leader_exited() const { return pidfd_ready(pidfd_, 0); }

bool ProcessTree::wait_leader_exit(std::chrono::milliseconds limit) const {
  return pidfd_ready(pidfd_, static_cast<int>(limit.count()));
}

Result<std::optional<int>> ProcessTree::leader_exit_code() {
  std::lock_guard held(mutex_);
  if (reaped_code_) return reaped_code_;
  siginfo_t info{};
  int done;
  do {
    done = ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (done < 0 && errno == EINTR);
  if (done < 0) return fail(io_error_text(errno));
  if (info.si_pid == 0) return std::optional<int>();
  return std::optional<int>(exit_code_of(info));
}

void ProcessTree::signal_group(int signal) { signal_group(signal, leader_); }

void ProcessTree::signal_group(int signal, pid_t group) {
  std::lock_guard held(mutex_);
  if (!reaped_code_ && group > 0) ::kill(-group, signal);
}

std::vector<pid_t> ProcessTree::members() const {
  std::lock_guard held(mutex_);
  return members_locked();
}

std::vector<pid_t> ProcessTree::members_locked() const { return members_locked({}); }

std::vector<pid_t> ProcessTree::members_locked(const std::set<pid_t>& dying) const {
  if (reaped_code_) return {};
  auto entries = scan_processes();
  std::set<pid_t> roots{leader_};
  for (const auto& [pid, entry] : entries)
    if (entry.session == leader_ || dying.contains(pid)) roots.insert(pid);
  if (!reaper_.mark.empty())
    for (pid_t pid : processes_marked(kSessionMarkVariable, reaper_.mark)) roots.insert(pid);
  // Seen below the leader, also those that cleared their marks and left its session.
  for (pid_t pid : watched_descendants(leader_)) roots.insert(pid);
  // Descendants that left the session but not their parent's tree.
  auto tree = with_descendants(entries, std::move(roots));
  std::vector<pid_t> running;
  const pid_t self = ::getpid();
  for (pid_t pid : tree) {
    auto found = entries.find(pid);
    if (found == entries.end() || is_ended_state(found->second.state) || pid == self) continue;
    running.push_back(pid);
  }
  return running;
}

bool ProcessTree::kill_tree() {
  std::lock_guard held(mutex_);
  if (reaped_code_) return true;
  if (cgroup_) write_text(*cgroup_ / "cgroup.kill", "1");
  stop_reaper_locked();
  // A killed process whose parent died first is reparented out of the tree
  // while it is still dying: it is followed until it has ended.
  std::set<pid_t> dying;
  for (int round = 0; round < kKillRounds; ++round) {
    auto found = members_locked(dying);
    if (found.empty()) return true;
    for (pid_t pid : found) ::kill(pid, SIGSTOP);
    for (pid_t pid : found) ::kill(pid, SIGKILL);
    // Only now: a leader killed before its tree was stopped would orphan its
    // children out of the parent chain before the scan could see them.
    (void)::pidfd_send_signal(pidfd_, SIGKILL, nullptr, 0);
    dying.insert(found.begin(), found.end());
    std::this_thread::sleep_for(kBetweenRounds);
  }
  return members_locked(dying).empty();
}

void ProcessTree::end_watched_descendants() {
  for (int round = 0; round < kKillRounds; ++round) {
    auto seen = watched_descendants(leader_);
    if (seen.empty()) break;
    auto tree = with_descendants(scan_processes(), {seen.begin(), seen.end()});
    tree.erase(::getpid());
    for (pid_t pid : tree) ::kill(pid, SIGSTOP);
    for (pid_t pid : tree) ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(kBetweenRounds);
  }
  forget_descendants(leader_);
}

void ProcessTree::stop_reaper_locked() {
  if (reaper_.lifeline < 0) return;
  ::close(reaper_.lifeline);
  reaper_.lifeline = -1;
  pidfd_ready(pidfd_, kReaperEndLimitMs);
}

bool ProcessTree::terminate_and_wait(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  kill_tree();
  for (;;) {
    if (leader_exited() && members().empty()) {
      // Nothing is left to signal: the leader is reaped now, its record and
      // cgroup go, also when the tree itself is never dropped (at the exit).
      (void)reap();
      end_cgroup();
      return true;
    }
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kTreeExitPoll));
    kill_tree();
  }
}

Result<int> ProcessTree::reap() {
  {
    std::lock_guard held(mutex_);
    if (reaped_code_) return *reaped_code_;
  }
  pidfd_ready(pidfd_, -1);
  std::lock_guard held(mutex_);
  if (reaped_code_) return *reaped_code_;
  siginfo_t info{};
  int done;
  do {
    done = ::waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED);
  } while (done < 0 && errno == EINTR);
  if (done < 0) return fail(io_error_text(errno));
  reaped_code_ = exit_code_of(info);
  release_own_child(leader_);
  // The reaper ends only after its tree; a reaper killed alone leaves helpers
  // that are found by the session's mark alone, and ended before its record goes.
  if (led_by_reaper_ && !reaper_.mark.empty()) end_marked_processes(kSessionMarkVariable, reaper_.mark);
  // So are those that cleared the marks, adopted here once the reaper died.
  end_watched_descendants();
  // A reaper's session ends with it, its cgroup too. A plain leader's jobs may
  // outlive it: its cgroup goes now only when nothing is left in it.
  if (led_by_reaper_)
    end_cgroup_locked();
  else if (cgroup_ && !cgroup_removed_)
    cgroup_removed_ = ::rmdir(cgroup_->c_str()) == 0 || errno == ENOENT;
  if (reaper_.record) ::unlink(reaper_.record->c_str());
  return *reaped_code_;
}

}  // namespace korvane::platform
