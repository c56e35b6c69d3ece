// /proc/<pid>/stat reading and the parent-chain walk.
#include "platform/proc_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace korvane::platform {

std::optional<ProcEntry> read_proc_entry(pid_t pid) {
  char path[64];
  char text[1024];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // One byte is kept back for the terminator that the string functions below rely on.
  ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return std::nullopt;
  text[got] = '\0';
  // The command name may hold spaces and parentheses: the fields follow the last ')'.
  char* close = std::strrchr(text, ')');
  if (!close) return std::nullopt;
  ProcEntry entry;
  // Read only to step over pgrp on the way to the session; it is not stored.
  int group = 0;
  unsigned long long start = 0;
  // state ppid pgrp session, fifteen fields skipped, then the start time (field 22).
  if (std::sscanf(close + 1, " %c %d %d %d %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu",
                  &entry.state, &entry.parent, &group, &entry.session, &start) != 5)
    return std::nullopt;
  entry.start_time = start;
  return entry;
}

std::map<pid_t, ProcEntry> scan_processes() {
  std::map<pid_t, ProcEntry> entries;
  DIR* proc = ::opendir("/proc");
  if (!proc) return entries;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // Skips names that are not wholly a positive number: "self" parses as 0, and "12ab" stops at
    // 'a'.
    if (pid <= 0 || *end != '\0') continue;
    // A process that ended since its directory was listed yields none and is left out.
    if (auto fields = read_proc_entry(static_cast<pid_t>(pid))) entries.emplace(static_cast<pid_t>(pid), *fields);
  }
  ::closedir(proc);
  return entries;
}

std::set<pid_t> with_descendants(const std::map<pid_t, ProcEntry>& table, std::set<pid_t> roots) {
  // Passes repeat until one adds nobody, since a child may have a lower pid than its parent. With
  // root 10, 20 under 10 and 5 under 20, the first pass adds 20, the second 5, and the third ends
  // the loop.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, entry] : table)
      if (!roots.contains(pid) && roots.contains(entry.parent)) grew = roots.insert(pid).second || grew;
  }
  return roots;
}

}  // namespace korvane::platform
