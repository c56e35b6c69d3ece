// The system's process table as /proc shows it: each process's parent, session,
// state and start time, and the descendants of chosen processes by parent pid.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <sys/types.h>

namespace korvane::platform {

struct ProcEntry {
  pid_t parent = 0;
  pid_t session = 0;
  char state = '?';
  // Clock ticks after boot: with the pid it names one process for good.
  std::uint64_t start_time = 0;
};

// One entry of /proc/<pid>/stat; none when the process is gone.
std::optional<ProcEntry> read_proc_entry(pid_t pid);

// Every process of the system.
std::map<pid_t, ProcEntry> scan_processes();

// `roots` and every process whose parent chain in `table` leads to one of them.
std::set<pid_t> with_descendants(const std::map<pid_t, ProcEntry>& table, std::set<pid_t> roots);

inline bool is_ended_state(char state) { return state == 'Z' || state == 'X'; }

}  // namespace korvane::platform
