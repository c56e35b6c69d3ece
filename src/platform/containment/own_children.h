// The application as a child subreaper: an orphan anywhere below it (a helper
// whose parent ended, the processes of a session whose reaper was killed)
// becomes its child instead of init's, so that it is still ours to end. Such
// an adopted child has nobody waiting for it; the collector reaps it once it
// has ended. The children this process started itself and waits for (each
// runner's) are registered, so the collector never takes their exit status.
#pragma once

#include <chrono>
#include <sys/types.h>
#include <vector>

namespace korvane::platform {

// Makes this process a child subreaper and starts the collector, which looks
// every `interval`; once per process. False when the system refuses.
bool become_subreaper(std::chrono::milliseconds interval = std::chrono::seconds(1));

// A child of ours that a runner waits for; its exit status is the runner's.
void register_own_child(pid_t pid);
void release_own_child(pid_t pid);

// Registered for the scope: released once the runner is done with it.
class OwnChildScope {
 public:
  explicit OwnChildScope(pid_t pid) : pid_(pid) { register_own_child(pid_); }
  ~OwnChildScope() { release_own_child(pid_); }
  OwnChildScope(const OwnChildScope&) = delete;
  OwnChildScope& operator=(const OwnChildScope&) = delete;

 private:
  pid_t pid_;
};

// One look of the collector: reaps each ended child that is not registered and
// was already ended at the previous look (so a child another part of the
// program waits for, such as a library's, gets a whole interval to be
// reaped by its owner). How many were reaped.
int collect_adopted_children();

// The descendants of a process we started, remembered at each look of the
// collector (and at `look_at_watched_descendants`): a helper that clears its
// marks and leaves its session by setsid is still a descendant of its session's
// reaper (a subreaper) while that runs, and once the reaper is killed alone it
// is adopted here with nothing left to tell whose it is. Remembered by pid and
// start time, so that one that ended is never mistaken for a pid reused since.
void watch_descendants(pid_t root);
// Stops watching `root` and forgets what was seen below it.
void forget_descendants(pid_t root);
// A look of the watch alone, now.
void look_at_watched_descendants();
// What was seen below `root` and still runs as it was seen, `root` left out.
std::vector<pid_t> watched_descendants(pid_t root);

}  // namespace korvane::platform
