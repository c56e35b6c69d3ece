// The subreaper set-up, the registry of waited-for children and the collector.
#include "platform/containment/own_children.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/proc_table.h"

namespace korvane::platform {
namespace {

// The mutex guards all three containers, which the collector thread shares with callers on other
// threads.
struct Children {
  std::mutex mutex;
  // A multiset because a pid may be registered twice: each release takes away one entry, and the
  // collector leaves the child alone until the last is gone.
  std::multiset<pid_t> registered;
  std::set<pid_t> ended_at_last_look;
  // Each watched root's descendants as seen: pid and start time.
  std::map<pid_t, std::map<pid_t, std::uint64_t>> watched;
};

Children& children() {
  static Children* held = new Children;  // used by detached threads until the process ends
  return *held;
}

// Notes, below each watched root, what runs there now, and forgets what no
// longer runs as it was seen. Called with the mutex held.
void note_watched_locked(Children& state, const std::map<pid_t, ProcEntry>& table) {
  for (auto& [root, seen] : state.watched) {
    // Erasing comes before adding because emplace keeps an existing entry. If pid 700 was seen
    // with start time 10 and now has 90, the old entry must go first, and 700 returns with 90 only
    // if it hangs below the root now.
    std::erase_if(seen, [&](const auto& item) {
      auto found = table.find(item.first);
      return found == table.end() || found->second.start_time != item.second || is_ended_state(found->second.state);
    });
    // A root that is gone keeps what was seen below it, so its orphans can still be found.
    if (!table.contains(root)) continue;
    for (pid_t pid : with_descendants(table, {root})) {
      auto found = table.find(pid);
      if (pid != root && found != table.end() && !is_ended_state(found->second.state))
        seen.emplace(pid, found->second.start_time);
    }
  }
}

}  // namespace

void watch_descendants(pid_t root) {
  std::lock_guard held(children().mutex);
  children().watched.try_emplace(root);
}

void forget_descendants(pid_t root) {
  std::lock_guard held(children().mutex);
  children().watched.erase(root);
}

void look_at_watched_descendants() {
  auto table = scan_processes();
  std::lock_guard held(children().mutex);
  note_watched_locked(children(), table);
}

std::vector<pid_t> watched_descendants(pid_t root) {
  std::vector<pid_t> running;
  std::map<pid_t, std::uint64_t> seen;
  {
    std::lock_guard held(children().mutex);
    auto found = children().watched.find(root);
    if (found == children().watched.end()) return running;
    // Copied so that the /proc reads below run without the mutex.
    seen = found->second;
  }
  for (const auto& [pid, start_time] : seen) {
    auto entry = read_proc_entry(pid);
    if (entry && entry->start_time == start_time && !is_ended_state(entry->state)) running.push_back(pid);
  }
  return running;
}

void register_own_child(pid_t pid) {
  std::lock_guard held(children().mutex);
  children().registered.insert(pid);
}

void release_own_child(pid_t pid) {
  std::lock_guard held(children().mutex);
  auto found = children().registered.find(pid);
  // Erasing by iterator drops one registration; erasing by pid would drop them all.
  if (found != children().registered.end()) children().registered.erase(found);
}

int collect_adopted_children() {
  const pid_t self = ::getpid();
  std::set<pid_t> ended;
  const auto table = scan_processes();
  for (const auto& [pid, entry] : table)
    if (entry.parent == self && is_ended_state(entry.state)) ended.insert(pid);
  auto& state = children();
  std::lock_guard held(state.mutex);
  note_watched_locked(state, table);
  int reaped = 0;
  for (pid_t pid : ended) {
    // With looks at 1 s and 2 s, a child that ended at 0.4 s is only noted at the first and reaped
    // at the second. Registration is checked under the mutex, so one made since the scan still
    // counts.
    if (state.registered.contains(pid) || !state.ended_at_last_look.contains(pid)) continue;
    int status = 0;
    // WNOHANG keeps this from blocking with the mutex held; a child its owner has already reaped
    // isn't counted.
    if (::waitpid(pid, &status, WNOHANG) == pid) ++reaped;
  }
  state.ended_at_last_look = std::move(ended);
  return reaped;
}

bool become_subreaper(std::chrono::milliseconds interval) {
  static std::once_flag once;
  static bool became = false;
  // Only the first call's interval takes effect, and a refusal is remembered, not retried.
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
