// The application as a child subreaper: an orphan anywhere below it (a helper
// whose parent ended, the processes of a session whose reaper was killed)
// becomes its child instead of init's, so that it is still ours to end. Such
// an adopted child has nobody waiting for it; the collector reaps it once it
// has ended. The children this process started itself and waits for (each
// runner's) are registered, so the collector never takes their exit status.
#pragma once

#include <chrono>
#include <sys/types.h>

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

}  // namespace korvane::platform
