// The start-up step of containment: sessions are led by the launcher as their
// reaper from then on, and what earlier runs left is swept: a record whose
// session still ran is ended with one warning, one that had ended is only
// cleared, a running application's record is kept; a record is believed only
// as far as it checks out (a live process that is not korvane's reaper, a
// reaper pid reused since, a cgroup that is not korvane's are all spared); and
// the agent files of ended runs are removed, those of running ones kept.
#include "startup/session_containment_start.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/proc_table.h"
#include "platform/run_marks.h"
#include "platform/session_containment.h"
#include "support/session_processes.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::startup {
namespace {

namespace fs = std::filesystem;

constexpr pid_t kGonePid = 2147483646;  // above any pid_max: no process has it

// A live session leader that has nothing to do with korvane.
pid_t unrelated_session_leader() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::execlp("sleep", "sleep", "300", nullptr);
    _exit(127);
  }
  return pid;
}

// The mark of a run that has ended: a process that exited, so its pid and start time name nobody.
std::string ended_run_mark() {
  const pid_t gone = ::fork();
  if (gone == 0) _exit(0);
  auto entry = platform::read_proc_entry(gone);
  ::waitpid(gone, nullptr, 0);
  return std::to_string(gone) + "-" + std::to_string(entry ? entry->start_time : 1) + "-0a1b2c3d";
}

// The warnings about the records' sessions. The sweep of ended runs' marks looks at the
// whole machine, where a test running beside this one may have left such processes for its
// own guardian to end a moment later: its warning says nothing of these records.
std::vector<std::string> session_warnings(const ContainmentFindings& findings) {
  std::vector<std::string> found;
  for (const auto& warning : findings.warnings)
    if (warning.starts_with("Warning: a terminal session of an earlier run")) found.push_back(warning);
  return found;
}

ContainmentFindings sweep(const fs::path& records, std::vector<fs::path> agent_folders = {}) {
  auto findings = contain_terminal_sessions({.records = records,
                                             .launcher = "/proc/self/exe",
                                             .agent_file_folders = std::move(agent_folders),
                                             .guard_this_run = false});
  platform::use_session_reaper(std::nullopt);
  (void)platform::take_sweep_report();
  return findings;
}

TEST(SessionContainmentStart, SetsTheReaperAndSweepsRecordsOfEndedRuns) {
  support::TempFolder records;
  // A session of a crashed run whose reaper was lost with it: its members keep
  // the reaper's session number and its mark.
  const std::string mark = "01jz0000000000000000000000";
  std::string marked = "KORVANE_SESSION=" + mark;
  char* environment[] = {marked.data(), nullptr};
  const pid_t member = ::fork();
  ASSERT_GE(member, 0);
  if (member == 0) {
    ::setsid();
    ::execle("/bin/sleep", "sleep", "300", nullptr, environment);
    _exit(127);
  }
  ASSERT_TRUE(support::eventually(
      [&] { return platform::processes_marked(platform::kSessionMarkVariable, mark).contains(member); }));
  ASSERT_TRUE(platform::write_reaper_record(records.path(),
                                            {.reaper = kGonePid - 1,
                                             .reaper_start = 1,
                                             .application = kGonePid,
                                             .application_start = 1,
                                             .mark = mark,
                                             .owner = platform::SessionOwner{"stage", "T-1", "implementation", "/p"}}));
  // A run whose session had ended, and one of this running process.
  support::write_text(records.path() / "1-1.session", "reaper=" + std::to_string(kGonePid) +
                                                          "\nreaper_start=1\napplication=" + std::to_string(kGonePid) +
                                                          "\napplication_start=1\n");
  auto own = platform::record_of_own_session(::getpid(), std::nullopt);
  ASSERT_TRUE(own);
  auto own_file = platform::write_reaper_record(records.path(), *own);
  ASSERT_TRUE(own_file) << own_file.error();

  auto findings = contain_terminal_sessions(
      {.records = records.path(), .agent_file_folders = std::vector<fs::path>{}, .guard_this_run = false});
  auto setup = platform::session_reaper_setup();
  platform::use_session_reaper(std::nullopt);
  auto report = platform::take_sweep_report();
  int status = 0;
  ASSERT_EQ(::waitpid(member, &status, 0), member);

  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->launcher, "/proc/self/exe");
  EXPECT_EQ(setup->records, records.path());
  const auto warned = session_warnings(findings);
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_NE(warned[0].find("reaper " + std::to_string(kGonePid - 1)), std::string::npos) << warned[0];
  EXPECT_EQ(findings.sessions_ended, 1u);
  // What was ended is kept for the builder's notice, with what the session ran for.
  ASSERT_TRUE(report);
  ASSERT_EQ(report->sessions.size(), 1u);
  ASSERT_TRUE(report->sessions[0].owner);
  EXPECT_EQ(report->sessions[0].owner->id, "T-1");
  EXPECT_EQ(report->sessions[0].owner->stage, "implementation");
  EXPECT_EQ(std::distance(fs::directory_iterator(records.path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::exists(*own_file));
}

TEST(SessionContainmentStart, ARecordIsBelievedOnlyAsFarAsItChecksOut) {
  support::TempFolder records;
  const pid_t sleeper = unrelated_session_leader();
  ASSERT_GT(sleeper, 0);
  auto entry = platform::read_proc_entry(sleeper);
  ASSERT_TRUE(entry);
  // A plain folder and a cgroup-like name outside korvane's naming.
  const fs::path plain = records.path() / "korvane-session-01jz0000000000000000000000";
  fs::create_directories(plain);
  struct Case {
    const char* name;
    std::uint64_t reaper_start;
    std::optional<fs::path> cgroup;
  };
  const Case cases[] = {
      // The pid runs as recorded, but it is no korvane reaper.
      {"a live process that is not korvane's reaper", entry->start_time, std::nullopt},
      // The pid was given to another process since: its session number is that process's.
      {"a reaper pid reused since", entry->start_time + 1, std::nullopt},
      {"a cgroup that is a plain folder", entry->start_time + 1, plain},
      {"a cgroup not named as korvane names them", entry->start_time + 1, fs::path("/sys/fs/cgroup/user.slice")},
  };
  for (const auto& check : cases) {
    SCOPED_TRACE(check.name);
    ASSERT_TRUE(platform::write_reaper_record(records.path(), {.reaper = sleeper,
                                                               .reaper_start = check.reaper_start,
                                                               .application = kGonePid,
                                                               .application_start = 1,
                                                               .cgroup = check.cgroup}));
    auto findings = sweep(records.path());
    EXPECT_TRUE(session_warnings(findings).empty());
    EXPECT_EQ(findings.sessions_ended, 0u);
    EXPECT_TRUE(support::is_running(sleeper));
    EXPECT_FALSE(fs::exists(plain / "cgroup.kill"));
    // The stale record is cleared all the same.
    std::size_t left = 0;
    for (const auto& file : fs::directory_iterator(records.path())) left += file.path().extension() == ".session";
    EXPECT_EQ(left, 0u);
  }
  EXPECT_TRUE(fs::is_directory(plain));
  EXPECT_FALSE(platform::is_korvane_session_cgroup(plain));
  EXPECT_FALSE(platform::is_korvane_session_cgroup("/sys/fs/cgroup/../etc/korvane-session-01jz0000000000000000000000"));
  ::kill(sleeper, SIGKILL);
  ::waitpid(sleeper, nullptr, 0);
}

TEST(SessionContainmentStart, RemovesTheAgentFilesOfEndedRunsAndKeepsTheLiveOnes) {
  support::TempFolder records, config, runtime;
  const std::string ended = ended_run_mark();
  const std::string own = platform::own_run_mark();
  const std::vector<std::string> gone = {"mcp-" + ended + "-a1b2c3.json",
                                         "korvane-sysprompt-" + ended + "-01jz0000000000000000000000.txt"};
  const std::vector<std::string> kept = {"mcp-" + own + "-d4e5f6.json",
                                         "korvane-sysprompt-" + own + "-01jz0000000000000000000001.txt",
                                         "mcp-notarun.json", "notes-" + ended + "-x.txt"};
  for (const auto& name : gone) support::write_text((name.starts_with("mcp") ? config : runtime).path() / name, "{}");
  for (const auto& name : kept) support::write_text((name.starts_with("mcp") ? config : runtime).path() / name, "{}");
  // A link named as an ended run's file is not followed, nor removed.
  const fs::path target = runtime.path() / "target";
  support::write_text(target, "keep");
  fs::create_symlink(target, config.path() / ("mcp-" + ended + "-link.json"));

  auto findings = sweep(records.path(), {config.path(), runtime.path()});
  EXPECT_EQ(findings.agent_files_removed, 2u);
  for (const auto& name : gone)
    EXPECT_FALSE(fs::exists((name.starts_with("mcp") ? config : runtime).path() / name)) << name;
  for (const auto& name : kept)
    EXPECT_TRUE(fs::exists((name.starts_with("mcp") ? config : runtime).path() / name)) << name;
  EXPECT_TRUE(fs::is_symlink(config.path() / ("mcp-" + ended + "-link.json")));
  EXPECT_EQ(support::read_text(target), "keep");
}

}  // namespace
}  // namespace korvane::startup
