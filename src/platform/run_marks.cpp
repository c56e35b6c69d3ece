// The run and session marks and the /proc scan of every process's environment.
#include "platform/run_marks.h"

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "base/ids.h"
#include "platform/proc_table.h"

namespace korvane::platform {
namespace {

using namespace std::chrono_literals;

// The whole environment block of `pid`, "name=value" entries separated by NUL.
std::string read_environment(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/environ", static_cast<int>(pid));
  std::string text;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  // A process that is gone or belongs to another user leaves the text empty, which value_in reads
  // as "variable not set".
  if (fd < 0) return text;
  char buffer[16384];
  for (;;) {
    // Files in /proc report no size up front, so the block is read piece by piece until read gives
    // 0.
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  ::close(fd);
  return text;
}

// The length test comes first so that entry[variable.size()] stays in range, and the '=' test
// keeps longer names out. For KORVANE_RUN (11 characters), "KORVANE_RUN=12-34" has '=' at index 11
// and yields "12-34", while "KORVANE_RUN_X=1" has '_' there and is passed over. The first match
// wins.
std::optional<std::string> value_in(std::string_view environment, std::string_view variable) {
  std::size_t start = 0;
  while (start < environment.size()) {
    std::size_t end = environment.find('\0', start);
    // The last entry may lack its closing NUL; it then runs to the end of the block.
    if (end == std::string_view::npos) end = environment.size();
    std::string_view entry = environment.substr(start, end - start);
    if (entry.size() > variable.size() && entry.starts_with(variable) && entry[variable.size()] == '=')
      return std::string(entry.substr(variable.size() + 1));
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

bool is_session_mark(std::string_view mark) {
  return mark.size() == 26 && mark.find_first_not_of("0123456789abcdefghjkmnpqrstvwxyz") == std::string_view::npos;
}

const std::string& own_run_mark() {
  // Built on the first call and kept, so the value stays the same for the life of this process
  // image.
  static const std::string mark = [] {
    auto entry = read_proc_entry(::getpid());
    // A restart execs in place and keeps pid and start time: the random part
    // tells the new image's processes from the old one's.
    return std::to_string(::getpid()) + "-" + std::to_string(entry ? entry->start_time : 0) + "-" +
           new_ulid_lower().substr(18);
  }();
  return mark;
}

// "4711-98765-0a1b2c3d" gives application 4711 and start 98765; the random part is only checked
// for its alphabet, then dropped. "4711-98765" is accepted too, "4711-98765-" is not.
std::optional<RunMark> parse_run_mark(std::string_view text) {
  auto dash = text.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  RunMark mark;
  auto pid_part = text.substr(0, dash);
  auto start_part = text.substr(dash + 1);
  auto second = start_part.find('-');
  if (second != std::string_view::npos) {
    auto image = start_part.substr(second + 1);
    if (image.empty() || image.find_first_not_of("0123456789abcdefghjkmnpqrstvwxyz") != std::string_view::npos)
      return std::nullopt;
    start_part = start_part.substr(0, second);
  }
  auto [pid_end, pid_error] = std::from_chars(pid_part.data(), pid_part.data() + pid_part.size(), mark.application);
  auto [start_end, start_error] =
      std::from_chars(start_part.data(), start_part.data() + start_part.size(), mark.application_start);
  // from_chars stops quietly at the first character that is no digit, so the end pointers are
  // compared as well: "12x-5" is refused. Empty and overflowing numbers come back as errors.
  if (pid_error != std::errc() || pid_end != pid_part.data() + pid_part.size() || start_error != std::errc() ||
      start_end != start_part.data() + start_part.size() || mark.application <= 0)
    return std::nullopt;
  return mark;
}

bool run_is_live(const RunMark& mark) {
  auto entry = read_proc_entry(mark.application);
  // A zombie keeps its pid and start time in /proc, so the state has to be tested too.
  return entry && !is_ended_state(entry->state) && entry->start_time == mark.application_start;
}

std::map<pid_t, std::string> processes_with_variable(std::string_view variable) {
  std::map<pid_t, std::string> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  const pid_t self = ::getpid();
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    long number = std::strtol(entry->d_name, &end, 10);
    // Names such as "self" convert to 0 and are skipped. Leaving out this process also keeps
    // end_marked_processes from stopping its own caller.
    if (number <= 0 || *end != '\0' || number == self) continue;
    const auto pid = static_cast<pid_t>(number);
    auto value = value_in(read_environment(pid), variable);
    if (!value) continue;
    // A zombie's environment reads empty; the state is checked for one that ended meanwhile.
    auto fields = read_proc_entry(pid);
    if (fields && !is_ended_state(fields->state)) found.emplace(pid, std::move(*value));
  }
  ::closedir(proc);
  return found;
}

std::set<pid_t> processes_marked(std::string_view variable, std::string_view value) {
  std::set<pid_t> marked;
  for (const auto& [pid, found] : processes_with_variable(variable))
    if (found == value) marked.insert(pid);
  return marked;
}

std::size_t end_marked_processes(std::string_view variable, std::string_view value, std::chrono::milliseconds limit) {
  std::set<pid_t> killed;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto found = processes_marked(variable, value);
    // The deadline is tested after the scan and before any signal, so a limit of 0 kills nothing.
    if (found.empty() || std::chrono::steady_clock::now() >= deadline) break;
    // Stopped first, so none forks a child between this scan and the kill.
    for (pid_t pid : found) ::kill(pid, SIGSTOP);
    // SIGKILL also ends a stopped process; no SIGCONT is needed.
    for (pid_t pid : found) ::kill(pid, SIGKILL);
    // A set, because a process that is slow to die turns up in several rounds and must count once.
    killed.insert(found.begin(), found.end());
    // Gives the killed processes time to end; the next scan then finds children forked before
    // their parent was stopped.
    std::this_thread::sleep_for(1ms);
  }
  return killed.size();
}

}  // namespace korvane::platform
