// What is left of a terminal session's processes, read from /proc: tests check
// after every stop that nothing of the session survives.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <thread>
#include <vector>

#include "platform/proc_table.h"
#include "support/text_files.h"

namespace korvane::support {

// Running: the process exists and is not a zombie waiting for its parent.
inline bool is_running(pid_t pid) {
  const auto entry = platform::read_proc_entry(pid);
  return entry && !platform::is_ended_state(entry->state);
}

// The running processes whose session id is `session`.
inline std::vector<pid_t> running_in_session(pid_t session) {
  std::vector<pid_t> found;
  for (const auto& [pid, entry] : platform::scan_processes()) {
    if (entry.session == session && !platform::is_ended_state(entry.state)) found.push_back(pid);
  }
  return found;
}

// The running processes whose parent is `parent`.
inline std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> found;
  for (const auto& [pid, entry] : platform::scan_processes()) {
    if (entry.parent == parent && !platform::is_ended_state(entry.state)) found.push_back(pid);
  }
  return found;
}

// The running processes whose environment holds the entry `entry` ("NAME=value") and,
// when `also` is given, that one too; this process left out.
inline std::vector<pid_t> running_with_environment(const std::string& entry, const std::string& also = {}) {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  auto holds = [](const std::string& environment, const std::string& wanted) {
    if (wanted.empty()) return true;
    const bool by_name = wanted.back() == '=';
    for (std::size_t start = 0; start < environment.size();) {
      std::size_t end = environment.find('\0', start);
      if (end == std::string::npos) end = environment.size();
      std::string_view item(environment.data() + start, end - start);
      if (by_name ? item.starts_with(wanted) : item == wanted) return true;
      start = end + 1;
    }
    return false;
  };
  while (dirent* item = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(item->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == ::getpid() || !is_running(static_cast<pid_t>(pid))) continue;
    const std::string environment = read_text("/proc/" + std::string(item->d_name) + "/environ");
    if (holds(environment, entry) && holds(environment, also)) found.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  return found;
}

// Polls `condition` every 10 ms for at most `limit`: a safety net, not a timing check, long
// enough that a machine busy with a whole suite beside it never reaches it.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Every pid written into `file`, one a line; a line still being written is not one yet.
inline std::vector<pid_t> pids_in_file(const std::filesystem::path& file) {
  std::vector<pid_t> pids;
  std::string text = read_text(file);
  for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) break;
    if (end > start) pids.push_back(static_cast<pid_t>(std::stol(text.substr(start, end - start))));
  }
  return pids;
}

// The pid written as the first line of `file`, once it is there; 0 otherwise.
inline pid_t pid_from_file(const std::filesystem::path& file) {
  if (!eventually([&] { return read_text(file).find('\n') != std::string::npos; })) return 0;
  return static_cast<pid_t>(std::stol(read_text(file)));
}

}  // namespace korvane::support
