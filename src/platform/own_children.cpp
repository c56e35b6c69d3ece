// The subreaper set-up, the registry of waited-for children and the collector.
#include "platform/own_children.h"

#include <mutex>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/proc_table.h"

namespace korvane::platform {
namespace {

struct Children {
  std::mutex mutex;
  // A multiset, because a pid can be reused and registered again before the earlier holder has
  // released it.
  std::multiset<pid_t> registered;
  std::set<pid_t> ended_at_last_look;
};

Children& children() {
  static Children* held = new Children;  // used by detached threads until the process ends
  return *held;
}

}  // namespace

void register_own_child(pid_t pid) {
  std::lock_guard held(children().mutex);
  children().registered.insert(pid);
}

void release_own_child(pid_t pid) {
  std::lock_guard held(children().mutex);
  // Erasing through the iterator drops one registration; erasing by value would drop the other
  // holder's too. An unknown pid is ignored.
  auto found = children().registered.find(pid);
  if (found != children().registered.end()) children().registered.erase(found);
}

int collect_adopted_children() {
  const pid_t self = ::getpid();
  std::set<pid_t> ended;
  // Scanned before the lock is taken; the registry is consulted afterwards, so a child registered
  // meanwhile is still spared.
  for (const auto& [pid, entry] : scan_processes())
    if (entry.parent == self && is_ended_state(entry.state)) ended.insert(pid);
  auto& state = children();
  std::lock_guard held(state.mutex);
  int reaped = 0;
  for (pid_t pid : ended) {
    if (state.registered.contains(pid) || !state.ended_at_last_look.contains(pid)) continue;
    int status = 0;
    // WNOHANG keeps the lock from being held on a wait; a child its owner reaped first is not
    // counted.
    if (::waitpid(pid, &status, WNOHANG) == pid) ++reaped;
  }
  state.ended_at_last_look = std::move(ended);
  return reaped;
}

// Concurrent callers wait for the first to finish; later ones get its answer and their `interval`
// has no effect.
bool become_subreaper(std::chrono::milliseconds interval) {
  static std::once_flag once;
  static bool became = false;
  std::call_once(once, [interval] {
    became = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    if (!became) return;
    std::thread([interval] {
      for (;;) {
        std::this_thread::sleep_for(interval);
        collect_adopted_children();
      }
    }).detach();
  });
  return became;
}

}  // namespace korvane::platform
