// The reaper set-up and the per-session records: one small text file per live
// session, "<key>=<value>" lines, removed when the session's tree is reaped.
#include "platform/containment/session_containment.h"

#include <charconv>
#include <chrono>
#include <csignal>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <thread>
#include <utility>
#include <unistd.h>

#include "base/atomic_file.h"
#include "base/io_error.h"
#include "platform/proc_table.h"
#include "platform/containment/process_tree.h"
#include "platform/containment/run_marks.h"
#include "platform/containment/session_reaper.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kRecordExtension = ".session";
constexpr int kLeftoverKillRounds = 50;

std::mutex setup_mutex;
std::optional<SessionReaperSetup> current_setup;
std::optional<SweepReport> kept_report;

template <typename Number>
bool parse_number(std::string_view text, Number& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

SessionOwner& owner_field(ReaperRecord& record) {
  if (!record.owner) record.owner.emplace();
  return *record.owner;
}

// One line of the record: a line break would start a key of its own.
std::string record_line(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '=';
  for (char c : value)
    if (c != '\n' && c != '\r') line += c;
  return line + "\n";
}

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
    if (key == "reaper")
      good = parse_number(value, record.reaper) && good;
    else if (key == "reaper_start")
      good = parse_number(value, record.reaper_start) && good;
    else if (key == "application")
      good = parse_number(value, record.application) && good;
    else if (key == "application_start")
      good = parse_number(value, record.application_start) && good;
    else if (key == "cgroup" && !value.empty())
      record.cgroup = fs::path(std::string(value));
    else if (key == "mark")
      record.mark = std::string(value);
    else if (key == "run")
      record.run = std::string(value);
    else if (key == "owner_kind")
      owner_field(record).kind = std::string(value);
    else if (key == "owner_id")
      owner_field(record).id = std::string(value);
    else if (key == "stage")
      owner_field(record).stage = std::string(value);
    else if (key == "project")
      owner_field(record).project = std::string(value);
  }
  if (!good || record.reaper <= 0 || record.application <= 0) return std::nullopt;
  return record;
}

bool runs_as_recorded(pid_t pid, std::uint64_t start_time) {
  auto entry = read_proc_entry(pid);
  return entry && !is_ended_state(entry->state) && entry->start_time == start_time;
}

// Whether a process's run mark names the record's run: the very mark, or in a
// record of an older version, the recorded application seen in this pid namespace.
bool of_recorded_run(const ReaperRecord& record, pid_t pid, const MarkedProcess& process) {
  if (!record.run.empty()) return process.run == record.run;
  auto run = parse_run_mark(process.run);
  if (!run || run->application != record.application || run->application_start != record.application_start)
    return false;
  const auto own = own_pid_namespace();
  const auto theirs = pid_namespace_of(pid);
  return own && theirs && *own == *theirs;
}

// The processes of the recorded session that still run, each provably of it:
// the reaper while it runs as recorded, with its session (a number its
// leader's life keeps from reuse); this user's processes that carry both the
// run's and the session's mark; and their descendants. Without its leader a
// session number proves nothing: after a reboot or a pid wrap, unrelated
// processes may share it.
std::set<pid_t> leftover_members(const ReaperRecord& record, const std::set<pid_t>& dying) {
  auto table = scan_processes();
  std::set<pid_t> roots = dying;
  auto reaper = table.find(record.reaper);
  if (reaper != table.end() && reaper->second.start_time == record.reaper_start &&
      !is_ended_state(reaper->second.state)) {
    roots.insert(record.reaper);
    for (const auto& [pid, entry] : table)
      if (entry.session == record.reaper) roots.insert(pid);
  }
  if (is_session_mark(record.mark))
    for (const auto& [pid, process] : marked_processes())
      if (process.session == record.mark && owned_by_this_user(process) && of_recorded_run(record, pid, process))
        roots.insert(pid);
  auto tree = with_descendants(table, std::move(roots));
  std::set<pid_t> running;
  const pid_t self = ::getpid();
  for (pid_t pid : tree) {
    auto found = table.find(pid);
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
  if (std::ofstream kill_file(cgroup / "cgroup.kill"); kill_file) kill_file << "1";
}

void remove_cgroup(const fs::path& cgroup) {
  for (int attempt = 0; attempt < 40 && ::rmdir(cgroup.c_str()) != 0 && errno == EBUSY; ++attempt)
    std::this_thread::sleep_for(5ms);
}

// The words a process was started with, NUL-separated in /proc.
std::vector<std::string> command_words(pid_t pid) {
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::vector<std::string> words;
  for (std::string word; std::getline(cmdline, word, '\0');) words.push_back(std::move(word));
  return words;
}

// The program a process runs, without the mark of a file replaced since (an update).
fs::path executable_of(pid_t pid) {
  std::error_code error;
  std::string target = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
  constexpr std::string_view kDeleted = " (deleted)";
  if (target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
  return target;
}

// A live reaper of the record: run by korvane's program (the one given, or one
// of the same name, an older install), under the reaper's word, for the
// recorded application.
bool is_korvane_reaper(const ReaperRecord& record, const fs::path& reaper_program) {
  const fs::path program = executable_of(record.reaper);
  std::error_code error;
  const fs::path expected = fs::weakly_canonical(reaper_program, error);
  if (program.empty() || (program != expected && program.filename() != expected.filename())) return false;
  auto words = command_words(record.reaper);
  return words.size() >= 4 && words[1] == kSessionReaperWord && words[2] == std::to_string(record.application);
}

// Whether the record is believed: its reaper pid is not running as recorded,
// or it is korvane's reaper. A process in the middle of its end has no program
// to read any more; it is given a moment to finish.
bool believed(const ReaperRecord& record, const fs::path& reaper_program) {
  for (int look = 0; look < 100; ++look) {
    if (!runs_as_recorded(record.reaper, record.reaper_start)) return true;
    if (!executable_of(record.reaper).empty()) return is_korvane_reaper(record, reaper_program);
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

enum class RecordedRun { live, over, elsewhere, earlier_boot };

// Where the record's application stands. A run mark names its pid namespace
// and boot: in another namespace its pid means another process here, so it is
// not ours to judge; after a reboot nothing of it can run. A record without
// them is judged by its application's pid here, as it always was.
RecordedRun run_state_of(const ReaperRecord& record) {
  auto run = record.run.empty() ? std::nullopt : parse_run_mark(record.run);
  if (run && run->boot && *run->boot != own_boot()) return RecordedRun::earlier_boot;
  if (run && run->pid_namespace && run->pid_namespace != own_pid_namespace()) return RecordedRun::elsewhere;
  return runs_as_recorded(record.application, record.application_start) ? RecordedRun::live : RecordedRun::over;
}

LeftoverSession end_leftover(ReaperRecord record) {
  // A cgroup that is not one of ours is never written to nor removed.
  if (record.cgroup && !is_korvane_session_cgroup(*record.cgroup)) record.cgroup.reset();
  std::set<pid_t> seen = leftover_members(record, {});
  if (record.cgroup) {
    seen.merge(cgroup_members(*record.cgroup));
    kill_cgroup(*record.cgroup);
  }
  std::set<pid_t> dying;
  for (int round = 0; round < kLeftoverKillRounds; ++round) {
    auto found = leftover_members(record, dying);
    if (found.empty()) break;
    for (pid_t pid : found) ::kill(pid, SIGSTOP);
    for (pid_t pid : found) ::kill(pid, SIGKILL);
    dying.insert(found.begin(), found.end());
    std::this_thread::sleep_for(1ms);
  }
  seen.merge(dying);
  if (record.cgroup) remove_cgroup(*record.cgroup);
  return {.reaper = record.reaper, .processes_killed = seen.size(), .owner = record.owner};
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

void keep_sweep_report(SweepReport report) {
  std::lock_guard held(setup_mutex);
  kept_report = std::move(report);
}

std::optional<SweepReport> take_sweep_report() {
  std::lock_guard held(setup_mutex);
  return std::exchange(kept_report, std::nullopt);
}

bool is_korvane_session_cgroup(const fs::path& cgroup) {
  constexpr std::string_view kPrefix = "korvane-session-";
  const std::string name = cgroup.filename().string();
  if (!cgroup.is_absolute() || !name.starts_with(kPrefix) ||
      !is_session_mark(std::string_view(name).substr(kPrefix.size())))
    return false;
  for (const auto& part : cgroup)
    if (part == "." || part == "..") return false;
  auto mount = unified_cgroup_mount();
  if (!mount) return false;
  auto relative = cgroup.lexically_relative(*mount);
  if (relative.empty() || *relative.begin() == "..") return false;
  struct statfs filesystem {};
  if (::statfs(cgroup.c_str(), &filesystem) != 0 || filesystem.f_type != CGROUP2_SUPER_MAGIC) return false;
  std::error_code error;
  return !fs::is_symlink(cgroup, error) && fs::is_directory(cgroup, error);
}

std::optional<ReaperRecord> record_of_own_session(pid_t reaper, std::optional<fs::path> cgroup, std::string mark,
                                                  std::optional<SessionOwner> owner) {
  auto reaper_entry = read_proc_entry(reaper);
  auto own_entry = read_proc_entry(::getpid());
  if (!reaper_entry || !own_entry) return std::nullopt;
  return ReaperRecord{.reaper = reaper,
                      .reaper_start = reaper_entry->start_time,
                      .application = ::getpid(),
                      .application_start = own_entry->start_time,
                      .cgroup = std::move(cgroup),
                      .mark = std::move(mark),
                      .owner = std::move(owner),
                      .run = own_run_mark()};
}

Result<fs::path> write_reaper_record(const fs::path& folder, const ReaperRecord& record) {
  std::string text = "reaper=" + std::to_string(record.reaper) +
                     "\nreaper_start=" + std::to_string(record.reaper_start) +
                     "\napplication=" + std::to_string(record.application) +
                     "\napplication_start=" + std::to_string(record.application_start) + "\n";
  if (record.cgroup) text += record_line("cgroup", record.cgroup->string());
  if (!record.mark.empty()) text += record_line("mark", record.mark);
  if (!record.run.empty()) text += record_line("run", record.run);
  if (record.owner) {
    text += record_line("owner_kind", record.owner->kind) + record_line("owner_id", record.owner->id) +
            record_line("stage", record.owner->stage) + record_line("project", record.owner->project);
  }
  fs::path file = folder / (std::to_string(record.reaper) + "-" + std::to_string(record.reaper_start) +
                            std::string(kRecordExtension));
  if (auto written = try_write_file_atomic(file, text, kPrivateFileMode, DiskFlush::skip); !written)
    return fail("Failed to write the session record " + file.string() + ": " +
                io_error_text(written.error().error_number));
  return file;
}

std::vector<LeftoverSession> end_leftover_sessions(const fs::path& folder, const fs::path& reaper_program) {
  std::vector<LeftoverSession> ended;
  std::error_code error;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().extension() == kRecordExtension) files.push_back(entry.path());
  for (const auto& file : files) {
    auto record = read_record(file);
    const auto state = record ? run_state_of(*record) : RecordedRun::over;
    if (state == RecordedRun::live || state == RecordedRun::elsewhere) continue;
    if (state == RecordedRun::earlier_boot) {
      fs::remove(file, error);
      continue;
    }
    // A reaper that still runs but is not ours: the record is not believed at all.
    if (record && believed(*record, reaper_program)) ended.push_back(end_leftover(*record));
    fs::remove(file, error);
  }
  return ended;
}

}  // namespace korvane::platform
