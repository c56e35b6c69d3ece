// The run and session marks and the /proc scan of every process's environment.
#include "platform/containment/run_marks.h"

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
  // A process that is gone or may not be read gives the same empty text as one without an
  // environment, so the callers simply find no variable set.
  if (fd < 0) return text;
  char buffer[16384];
  // A /proc file reports no size beforehand, so it is read in pieces until read() returns 0. An
  // interrupted read is tried again; after another error the part already read is returned.
  for (;;) {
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

// The '=' right after the name keeps a longer name from matching: for KORVANE_RUN (11 characters),
// "KORVANE_RUNNER=x" has 'N' at index 11 and is passed over. "KORVANE_RUN=" gives an empty string,
// not none, and of two entries with the same name the first counts.
std::optional<std::string> value_in(std::string_view environment, std::string_view variable) {
  std::size_t start = 0;
  while (start < environment.size()) {
    std::size_t end = environment.find('\0', start);
    if (end == std::string_view::npos) end = environment.size();
    std::string_view entry = environment.substr(start, end - start);
    if (entry.size() > variable.size() && entry.starts_with(variable) && entry[variable.size()] == '=')
      return std::string(entry.substr(variable.size() + 1));
    start = end + 1;
  }
  return std::nullopt;
}

// The lower-case ULID alphabet: digits and letters without i, l, o and u.
constexpr std::string_view kImageLetters = "0123456789abcdefghjkmnpqrstvwxyz";
constexpr std::size_t kBootLength = 32;

template <typename Number>
bool read_number(std::string_view text, Number& value) {
  // The number must fill the whole text: "12a" stops before the end and is refused, as is a value
  // too large for the type.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The '-'-separated parts of a mark.
std::vector<std::string_view> mark_parts(std::string_view text) {
  // Empty parts are kept, so "12-34-" yields "12", "34" and "", and the parser can refuse the
  // empty one. The parts are views into `text` and must not outlive it.
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t dash = text.find('-', start);
    parts.push_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) return parts;
    start = dash + 1;
  }
}

// The real and effective uid of `pid` from its status; none when it is gone.
std::optional<std::pair<uid_t, uid_t>> uids_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("Uid:")) continue;
    unsigned long real = 0, effective = 0;
    // The line goes on with the saved and the filesystem uid; only the first two numbers are read.
    if (std::sscanf(line.c_str() + 4, "%lu %lu", &real, &effective) != 2) return std::nullopt;
    return std::pair{static_cast<uid_t>(real), static_cast<uid_t>(effective)};
  }
  return std::nullopt;
}

std::optional<std::uint64_t> namespace_at(const char* path) {
  struct stat link {};
  // stat follows the link to the namespace itself, whose inode number identifies it; lstat would
  // describe only the link in /proc.
  if (::stat(path, &link) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(link.st_ino);
}

}  // namespace

bool is_session_mark(std::string_view mark) {
  return mark.size() == 26 && mark.find_first_not_of("0123456789abcdefghjkmnpqrstvwxyz") == std::string_view::npos;
}

std::optional<std::uint64_t> own_pid_namespace() {
  // Read once: a process stays in the pid namespace it was created in. A failed first read is kept
  // as well.
  static const std::optional<std::uint64_t> inode = namespace_at("/proc/self/ns/pid");
  return inode;
}

const std::string& own_boot() {
  static const std::string boot = [] {
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string text, letters;
    std::getline(file, text);
    for (char c : text)
      if (c != '-') letters += c;
    // Anything but 32 hex digits becomes the empty string, which means "unknown" and can never
    // equal the boot of a parsed mark, since that has 32 characters.
    const bool good =
        letters.size() == kBootLength && letters.find_first_not_of("0123456789abcdef") == std::string::npos;
    return good ? letters : std::string();
  }();
  return boot;
}

std::optional<std::uint64_t> pid_namespace_of(pid_t pid) {
  return namespace_at(("/proc/" + std::to_string(pid) + "/ns/pid").c_str());
}

const std::string& own_run_mark() {
  // Built once, because the random part would differ on a second call and the children would no
  // longer share one mark. Of the 26 ULID characters the last 8 are used, which belong to its
  // random part.
  static const std::string mark = [] {
    auto entry = read_proc_entry(::getpid());
    // A restart execs in place and keeps pid and start time: the random part
    // tells the new image's processes from the old one's.
    std::string text = std::to_string(::getpid()) + "-" + std::to_string(entry ? entry->start_time : 0) + "-" +
                       new_ulid_lower().substr(18);
    // Without either the mark is of the older form, which proves less.
    if (own_pid_namespace() && !own_boot().empty())
      text += "-" + std::to_string(*own_pid_namespace()) + "-" + own_boot();
    return text;
  }();
  return mark;
}

std::optional<RunMark> parse_run_mark(std::string_view text) {
  const auto parts = mark_parts(text);
  // Four parts would be a namespace without its boot, so they are refused. The random part is
  // checked below but not stored: marks that differ only there parse to equal values.
  if (parts.size() != 2 && parts.size() != 3 && parts.size() != 5) return std::nullopt;
  RunMark mark;
  if (!read_number(parts[0], mark.application) || !read_number(parts[1], mark.application_start) ||
      mark.application <= 0)
    return std::nullopt;
  if (parts.size() >= 3 && (parts[2].empty() || parts[2].find_first_not_of(kImageLetters) != std::string_view::npos))
    return std::nullopt;
  if (parts.size() == 5) {
    std::uint64_t pid_namespace = 0;
    if (!read_number(parts[3], pid_namespace) || parts[4].size() != kBootLength ||
        parts[4].find_first_not_of("0123456789abcdef") != std::string_view::npos)
      return std::nullopt;
    mark.pid_namespace = pid_namespace;
    mark.boot = std::string(parts[4]);
  }
  return mark;
}

std::optional<std::size_t> run_mark_length(std::string_view text) {
  const auto parts = mark_parts(text);
  // The longest form first: the older one is its first three parts.
  for (std::size_t count : {5, 3}) {
    if (parts.size() < count) continue;
    // Starts with the dashes between the parts, then adds the parts. For "12-34-ab-rest" the
    // five-part form is skipped, and three parts give 2 + 2 + 2 + 2 = 8, the length of "12-34-ab".
    // The bare two-part form is not tried, so "12-34" alone gives none.
    std::size_t length = count - 1;
    for (std::size_t part = 0; part < count; ++part) length += parts[part].size();
    if (parse_run_mark(text.substr(0, length))) return length;
  }
  return std::nullopt;
}

bool run_is_live(const RunMark& mark) {
  auto entry = read_proc_entry(mark.application);
  return entry && !is_ended_state(entry->state) && entry->start_time == mark.application_start;
}

bool run_is_over(const RunMark& mark, std::optional<pid_t> carrier) {
  if (mark.pid_namespace && mark.boot) {
    const auto own = own_pid_namespace();
    // False means "not proven", not "still running": a mark from another boot or namespace also
    // ends here with false.
    return own && *own == *mark.pid_namespace && *mark.boot == own_boot() && !run_is_live(mark);
  }
  if (!carrier) return false;
  const auto own = own_pid_namespace();
  const auto theirs = pid_namespace_of(*carrier);
  return own && theirs && *own == *theirs && !run_is_live(mark);
}

std::map<pid_t, MarkedProcess> marked_processes() {
  std::map<pid_t, MarkedProcess> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  const pid_t self = ::getpid();
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    long number = std::strtol(entry->d_name, &end, 10);
    // Names such as "meminfo" convert to 0 and are skipped; only the all-digit entries are
    // processes.
    if (number <= 0 || *end != '\0' || number == self) continue;
    const auto pid = static_cast<pid_t>(number);
    // One read serves both marks, so they come from the same moment of the process.
    const std::string environment = read_environment(pid);
    auto run = value_in(environment, kRunMarkVariable);
    auto session = value_in(environment, kSessionMarkVariable);
    if (!run && !session) continue;
    auto uids = uids_of(pid);
    auto fields = read_proc_entry(pid);
    // A zombie's environment reads empty; the state is checked for one that ended meanwhile.
    if (!uids || !fields || is_ended_state(fields->state)) continue;
    found.emplace(pid, MarkedProcess{.run = run.value_or(""),
                                     .session = session.value_or(""),
                                     .uid = uids->first,
                                     .effective_uid = uids->second});
  }
  ::closedir(proc);
  return found;
}

bool owned_by_this_user(const MarkedProcess& process) {
  // Both must match: a set-uid program this user started runs with another effective uid and is
  // not counted as the user's.
  return process.uid == ::geteuid() && process.effective_uid == ::geteuid();
}

std::map<pid_t, std::string> processes_with_variable(std::string_view variable) {
  std::map<pid_t, std::string> found;
  DIR* proc = ::opendir("/proc");
  if (!proc) return found;
  const pid_t self = ::getpid();
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    long number = std::strtol(entry->d_name, &end, 10);
    if (number <= 0 || *end != '\0' || number == self) continue;
    const auto pid = static_cast<pid_t>(number);
    auto value = value_in(read_environment(pid), variable);
    // Only an unset variable is skipped; one set to nothing is reported with an empty value.
    if (!value) continue;
    // A zombie's environment reads empty; the state is checked for one that ended meanwhile.
    auto fields = read_proc_entry(pid);
    if (fields && !is_ended_state(fields->state)) found.emplace(pid, std::move(*value));
  }
  ::closedir(proc);
  return found;
}

std::optional<std::string> environment_value_of(pid_t pid, std::string_view variable) {
  return value_in(read_environment(pid), variable);
}

std::set<pid_t> processes_marked(std::string_view variable, std::string_view value) {
  std::set<pid_t> marked;
  for (const auto& [pid, found] : processes_with_variable(variable))
    if (found == value) marked.insert(pid);
  return marked;
}

std::size_t end_marked_processes(std::string_view variable, std::string_view value, std::chrono::milliseconds limit) {
  const bool run = variable == kRunMarkVariable;
  // Any variable other than the run mark's is compared with the session mark. An unset mark is
  // held as empty text here.
  return end_marked_processes_where(
      [&](pid_t, const MarkedProcess& process) { return (run ? process.run : process.session) == value; }, limit);
}

std::size_t end_marked_processes_where(const std::function<bool(pid_t, const MarkedProcess&)>& chosen,
                                       std::chrono::milliseconds limit) {
  // A set, so a process still found in a later round is counted once.
  std::set<pid_t> killed;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::set<pid_t> found;
    for (const auto& [pid, process] : marked_processes())
      if (chosen(pid, process)) found.insert(pid);
    // The deadline is checked after the scan and before the signals, so a limit of zero kills
    // nothing.
    if (found.empty() || std::chrono::steady_clock::now() >= deadline) break;
    // Stopped first, so none forks a child between this scan and the kill.
    for (pid_t pid : found) ::kill(pid, SIGSTOP);
    // A second loop, so that all found are stopped before the first one dies and no parent can
    // react by starting a replacement. SIGKILL also ends a stopped process.
    for (pid_t pid : found) ::kill(pid, SIGKILL);
    killed.insert(found.begin(), found.end());
    // Gives the killed time to vanish; the next scan also finds children forked before their
    // parent was stopped, as they inherited the mark.
    std::this_thread::sleep_for(1ms);
  }
  return killed.size();
}

}  // namespace korvane::platform
