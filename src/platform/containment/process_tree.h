// The whole process tree of one terminal session: the leader (a child of ours that
// called setsid, so its pid is also its process group and session id), held
// through a pidfd, and everything it started. Ending a session ends the tree:
// every process of the leader's session and every descendant by parent pid is
// stopped and killed, in rounds until none is left; a session cgroup, when one
// could be made, is killed as a whole as well. A leader that is the session
// reaper holds every descendant, also one that left the session with setsid and
// double-forked: it is asked first, by closing its lifeline, and it also ends
// the tree when this process dies. Without the reaper or the cgroup such a
// double-forked process escapes.
//
// The leader is reaped only by reap() (or the destructor). Until then its zombie
// keeps its pid, and with it the group and session numbers, from being reused,
// so a signal sent here can never reach an unrelated process. After reap()
// nothing is signalled any more. Safe to call from any thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

#include "base/result.h"

namespace korvane::platform {

class ProcessTree {
 public:
  // Takes charge of `leader`, an unreaped child of this process leading its own
  // session, and of `cgroup` (a session cgroup it joined, or none).
  static Result<std::unique_ptr<ProcessTree>> adopt(pid_t leader, std::optional<std::filesystem::path> cgroup);

  // A leader that is the session reaper: the write end of its lifeline, owned
  // from now on, and the session's record, removed once the leader is reaped
  // (and whatever still carries the mark ended first).
  // `mark`: the session mark every process of the tree carries (empty: none),
  // which finds a member wherever it hangs, also once its reaper was killed.
  struct ReaperLink {
    int lifeline = -1;
    std::optional<std::filesystem::path> record;
    std::string mark;
  };
  static Result<std::unique_ptr<ProcessTree>> adopt(pid_t leader, std::optional<std::filesystem::path> cgroup,
                                                    ReaperLink reaper);

  // Kills what is left of the tree, reaps the leader, and ends and removes the cgroup.
  ~ProcessTree();
  ProcessTree(const ProcessTree&) = delete;
  ProcessTree& operator=(const ProcessTree&) = delete;

  pid_t leader() const { return leader_; }
  int pidfd() const { return pidfd_; }
  const std::optional<std::filesystem::path>& cgroup() const { return cgroup_; }

  // True once the leader has ended; a zombie counts as ended.
  bool leader_exited() const;
  // Waits at most `limit` for the leader's end.
  bool wait_leader_exit(std::chrono::milliseconds limit) const;
  // The ended leader's exit code, 128 + signal for a death by signal, read
  // without reaping it; none while it runs.
  Result<std::optional<int>> leader_exit_code();

  // Sends `signal` to the leader's process group, or to `group`, a group of
  // the leader's session (nothing once reaped).
  void signal_group(int signal);
  void signal_group(int signal, pid_t group);

  // The running processes of the tree (zombies left out), found in /proc: the
  // leader's session, plus descendants of its members by parent pid. Empty once reaped.
  std::vector<pid_t> members() const;

  // Stops every member (so none can fork meanwhile), then kills them all, and
  // scans again, for a bounded number of rounds; the cgroup is killed too, and
  // the leader through its pidfd. True when the last scan found no member.
  bool kill_tree();

  // kill_tree, then every 50 ms until `limit`: true once the leader has ended
  // and no member is left (at least one check, also with a limit of 0); the
  // leader is reaped then (its record removed) and the cgroup removed.
  bool terminate_and_wait(std::chrono::milliseconds limit);

  // Waits for the leader's end and reaps it; its exit code. Later calls answer
  // the same code.
  Result<int> reap();

 private:
  ProcessTree(pid_t leader, int pidfd, std::optional<std::filesystem::path> cgroup, ReaperLink reaper)
      : leader_(leader),
        pidfd_(pidfd),
        cgroup_(std::move(cgroup)),
        led_by_reaper_(reaper.lifeline >= 0),
        reaper_(std::move(reaper)) {}
  // Closes the reaper's lifeline and waits a while for it to end its tree.
  void stop_reaper_locked();
  // Kills what is left in the session cgroup, waits (bounded) until it is
  // empty and removes it; once removed, nothing more.
  void end_cgroup();
  void end_cgroup_locked();
  // Ends what was seen below the leader and still runs, once the leader is reaped.
  void end_watched_descendants();
  std::vector<pid_t> members_locked() const;
  // Also the processes of `dying` that still run, wherever they now hang.
  std::vector<pid_t> members_locked(const std::set<pid_t>& dying) const;

  const pid_t leader_;
  const int pidfd_;
  const std::optional<std::filesystem::path> cgroup_;
  // A reaper ends with its tree: what carries the mark past its reap was left
  // by a reaper killed alone, and is ended then, with what is in the cgroup.
  // A plain leader's jobs may outlive it; after its reap nothing is signalled
  // by pid, and what is still in its cgroup goes when the tree does.
  const bool led_by_reaper_;
  ReaperLink reaper_;
  // Held around every signal and the reap, so a signal never follows the reap.
  mutable std::mutex mutex_;
  std::optional<int> reaped_code_;
  bool cgroup_removed_ = false;
};

// A fresh cgroup v2 folder for one session inside this process's own cgroup,
// when the unified hierarchy is mounted, writable there and offers cgroup.kill;
// none otherwise (often so in containers). `name` must be unique among sessions.
std::optional<std::filesystem::path> make_session_cgroup(std::string_view name);

// The mount point of the unified (v2) hierarchy in this process's mount table.
std::optional<std::filesystem::path> unified_cgroup_mount();

}  // namespace korvane::platform
