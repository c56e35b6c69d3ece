// The reaper set-up and the per-session records: one small text file per live
// session, "<key>=<value>" lines, removed when the session's tree is reaped.
#include "platform/session_containment.h"

#include <charconv>
#include <chrono>
#include <csignal>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "platform/proc_table.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kRecordExtension = ".session";
// With the pause of 1 ms after each round, the rounds sleep for about 50 ms at the least, plus the
// time of the scans.
constexpr int kLeftoverKillRounds = 50;

// Guards current_setup, which is handed in and out by value so that no caller holds a reference
// past the lock.
std::mutex setup_mutex;
std::optional<SessionReaperSetup> current_setup;

// The whole text must be the number: an empty value, trailing characters or an overflow give
// false.
template <typename Number>
bool parse_number(std::string_view text, Number& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Lines without '=' and unknown keys are skipped. A number that does not parse spoils the whole
// record, while a missing start time stays 0.
std::optional<ReaperRecord> read_record(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  ReaperRecord record;
  std::string line;
  bool good = true;
  while (std::getline(in, line)) {
    auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string_view key(line.data(), equals);
    std::string_view value(line.data() + equals + 1, line.size() - equals - 1);
    if (key == "reaper") good = parse_number(value, record.reaper) && good;
    else if (key == "reaper_start") good = parse_number(value, record.reaper_start) && good;
    else if (key == "application") good = parse_number(value, record.application) && good;
    else if (key == "application_start") good = parse_number(value, record.application_start) && good;
    else if (key == "cgroup" && !value.empty()) record.cgroup = fs::path(std::string(value));
  }
  // A reaper left at 0 must not get through: leftover_members would take every process with
  // session number 0 for a member.
  if (!good || record.reaper <= 0 || record.application <= 0) return std::nullopt;
  return record;
}

// The start time tells the recorded process from a later one that was given the same pid.
bool runs_as_recorded(pid_t pid, std::uint64_t start_time) {
  auto entry = read_proc_entry(pid);
  return entry && !is_ended_state(entry->state) && entry->start_time == start_time;
}

// The processes of the recorded session that still run: the reaper's tree when
// it is still the recorded one, and whatever still carries its session number
// (a number that stays taken while any process uses it), with their descendants.
std::set<pid_t> leftover_members(const ReaperRecord& record, const std::set<pid_t>& dying) {
  auto table = scan_processes();
  // Pids signalled in earlier rounds stay roots, so that a child which moved to a session of its
  // own can still be reached through its parent.
  std::set<pid_t> roots = dying;
  if (runs_as_recorded(record.reaper, record.reaper_start)) roots.insert(record.reaper);
  for (const auto& [pid, entry] : table)
    if (entry.session == record.reaper) roots.insert(pid);
  auto tree = with_descendants(table, std::move(roots));
  std::set<pid_t> running;
  const pid_t self = ::getpid();
  for (pid_t pid : tree) {
    auto found = table.find(pid);
    // Roots from earlier rounds may have left the table, hence the lookup. Ended processes are
    // dropped so that end_leftover can come to an empty round, and this process is dropped so that
    // it never signals itself.
    if (found != table.end() && !is_ended_state(found->second.state) && pid != self) running.insert(pid);
  }
  return running;
}

// The cgroup's processes, read before its kill: it ends them faster than a count could follow.
std::set<pid_t> cgroup_members(const fs::path& cgroup) {
  std::set<pid_t> members;
  std::ifstream procs(cgroup / "cgroup.procs");
  for (pid_t pid = 0; procs >> pid;)
    if (pid != ::getpid()) members.insert(pid);
  return members;
}

void kill_cgroup(const fs::path& cgroup) {
  // Writing 1 to cgroup.kill makes the kernel kill every process in the cgroup and in those below
  // it. Where the file cannot be opened nothing happens here, and the signal rounds of
  // end_leftover do the work.
  if (std::ofstream kill_file(cgroup / "cgroup.kill"); kill_file) kill_file << "1";
}

void remove_cgroup(const fs::path& cgroup) {
  // The kernel answers EBUSY while the cgroup still holds processes, and killed ones take a moment
  // to leave. 40 attempts 5 ms apart wait about 200 ms at most; success or another error ends the
  // loop at once.
  for (int attempt = 0; attempt < 40 && ::rmdir(cgroup.c_str()) != 0 && errno == EBUSY; ++attempt)
    std::this_thread::sleep_for(5ms);
}

// `seen` is for the count, `dying` holds what the rounds have signalled. If the scan finds three
// processes and the cgroup lists those and a fourth, the result is 4, even when the cgroup's kill
// ends them all before the first round.
LeftoverSession end_leftover(const ReaperRecord& record) {
  std::set<pid_t> seen = leftover_members(record, {});
  if (record.cgroup) {
    seen.merge(cgroup_members(*record.cgroup));
    kill_cgroup(*record.cgroup);
  }
  std::set<pid_t> dying;
  // The bound keeps a process that does not go away, such as one stuck in the kernel, from holding
  // up the caller for good.
  for (int round = 0; round < kLeftoverKillRounds; ++round) {
    auto found = leftover_members(record, dying);
    if (found.empty()) break;
    // All are stopped before the first is killed, so no member can fork or react to another's
    // death in between.
    for (pid_t pid : found) ::kill(pid, SIGSTOP);
    for (pid_t pid : found) ::kill(pid, SIGKILL);
    dying.insert(found.begin(), found.end());
    std::this_thread::sleep_for(1ms);
  }
  seen.merge(dying);
  // Comes after the kills, since only a cgroup without processes can be removed.
  if (record.cgroup) remove_cgroup(*record.cgroup);
  return {.reaper = record.reaper, .processes_killed = seen.size()};
}

}  // namespace

void use_session_reaper(std::optional<SessionReaperSetup> setup) {
  std::lock_guard held(setup_mutex);
  current_setup = std::move(setup);
}

std::optional<SessionReaperSetup> session_reaper_setup() {
  std::lock_guard held(setup_mutex);
  return current_setup;
}

// The reaper must not have been reaped yet, as its start time is read from /proc. None when either
// entry cannot be read.
std::optional<ReaperRecord> record_of_own_session(pid_t reaper, std::optional<fs::path> cgroup) {
  auto reaper_entry = read_proc_entry(reaper);
  auto own_entry = read_proc_entry(::getpid());
  if (!reaper_entry || !own_entry) return std::nullopt;
  return ReaperRecord{.reaper = reaper,
                      .reaper_start = reaper_entry->start_time,
                      .application = ::getpid(),
                      .application_start = own_entry->start_time,
                      .cgroup = std::move(cgroup)};
}

Result<fs::path> write_reaper_record(const fs::path& folder, const ReaperRecord& record) {
  std::string text = "reaper=" + std::to_string(record.reaper) + "\nreaper_start=" +
                     std::to_string(record.reaper_start) + "\napplication=" + std::to_string(record.application) +
                     "\napplication_start=" + std::to_string(record.application_start) + "\n";
  if (record.cgroup) text += "cgroup=" + record.cgroup->string() + "\n";
  // Named by pid and start time, as in "4711-98765.session", so a later reaper that gets the same
  // pid does not overwrite this record.
  fs::path file = folder / (std::to_string(record.reaper) + "-" + std::to_string(record.reaper_start) +
                            std::string(kRecordExtension));
  if (auto written = try_write_file_atomic(file, text, kPrivateFileMode, DiskFlush::skip); !written)
    return fail("Failed to write the session record " + file.string() + ": " +
                io_error_text(written.error().error_number));
  return file;
}

std::vector<LeftoverSession> end_leftover_sessions(const fs::path& folder) {
  std::vector<LeftoverSession> ended;
  std::error_code error;
  // The names are collected first because the loop below removes files from the folder. A missing
  // folder only sets `error` and gives an empty list.
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().extension() == kRecordExtension) files.push_back(entry.path());
  for (const auto& file : files) {
    auto record = read_record(file);
    if (record && runs_as_recorded(record->application, record->application_start)) continue;
    // The session is ended before its record goes: if this process dies in between, the next call
    // still finds the record. A file that read_record refuses is removed without killing anything.
    if (record) ended.push_back(end_leftover(*record));
    fs::remove(file, error);
  }
  return ended;
}

}  // namespace korvane::platform
