// The start-up step of containment: sessions are led by the launcher as their
// reaper from then on, and what earlier runs left is swept: a record whose
// session still ran is ended with one warning, one that had ended is only
// cleared, a running application's record is kept; a record is believed only
// as far as it checks out (a live process that is not korvane's reaper, a
// reaper pid reused since, a cgroup that is not korvane's are all spared); and
// the agent files of ended runs are removed, those of running ones kept.
#include "startup/session_containment_start.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string_view>
#include <string>
#include <vector>

#include "platform/proc_table.h"
#include "platform/containment/run_marks.h"
#include "platform/containment/session_containment.h"
#include "base/ids.h"
#include "support/build_paths.h"
#include "support/bystanders.h"
#include "support/host_program.h"
#include "support/scoped_env.h"
#include "support/namespace_host.h"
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

// The same, as this version writes it: naming this pid namespace and boot.
std::string ended_run_mark_here() {
  return ended_run_mark() + "-" + std::to_string(*platform::own_pid_namespace()) + "-" + platform::own_boot();
}

// A sleeper of our own with exactly `environment`, as `user` when one is given (as root).
pid_t start_sleeper(std::vector<std::string> environment, std::optional<uid_t> user = std::nullopt) {
  std::vector<char*> entries;
  for (auto& entry : environment) entries.push_back(entry.data());
  entries.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    if (user && (::setgid(*user) != 0 || ::setuid(*user) != 0)) _exit(126);
    ::execle("/bin/sleep", "sleep", "300", nullptr, entries.data());
    _exit(127);
  }
  return pid;
}

// Waits until `pid` has exec'd sleep, so its environment reads as given.
bool sleeping(pid_t pid) {
  return support::eventually(
      [&] { return support::read_text("/proc/" + std::to_string(pid) + "/cmdline").starts_with("sleep"); });
}

void end_sleeper(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

constexpr uid_t kNobody = 65534;

// The warnings about the records' sessions. The sweep of ended runs' marks looks at the
// whole machine, where a test running beside this one may have left such processes for its
// own guardian to end a moment later: its warning says nothing of these records.
std::vector<std::string> session_warnings(const ContainmentFindings& findings) {
  std::vector<std::string> found;
  for (const auto& warning : findings.warnings)
    if (warning.starts_with("Warning: a terminal session of an earlier run")) found.push_back(warning);
  return found;
}

ContainmentFindings sweep(const fs::path& records, std::vector<AgentFileFolder> agent_folders = {}) {
  auto findings = contain_terminal_sessions({.records = records,
                                             .launcher = "/proc/self/exe",
                                             .agent_file_folders = std::move(agent_folders),
                                             .guard_this_run = false});
  platform::use_session_reaper(std::nullopt);
  (void)platform::take_sweep_report();
  return findings;
}

TEST(SessionContainmentStart, SetsTheReaperAndSweepsRecordsOfEndedRuns) {
  if (support::ran_in_own_pid_namespace()) return;
  const support::Bystanders bystanders;
  support::TempFolder records;
  // A session of a crashed run whose reaper was lost with it: its members keep
  // the reaper's session number and its mark.
  const std::string mark = "01jz0000000000000000000000";
  const std::string run = ended_run_mark_here();
  std::string marked = "KORVANE_SESSION=" + mark;
  std::string run_marked = "KORVANE_RUN=" + run;
  char* environment[] = {marked.data(), run_marked.data(), nullptr};
  const pid_t member = ::fork();
  ASSERT_GE(member, 0);
  if (member == 0) {
    ::setsid();
    ::execle("/bin/sleep", "sleep", "300", nullptr, environment);
    _exit(127);
  }
  ASSERT_TRUE(support::eventually(
      [&] { return platform::processes_marked(platform::kSessionMarkVariable, mark).contains(member); }));
  auto recorded_run = platform::parse_run_mark(run);
  ASSERT_TRUE(recorded_run);
  ASSERT_TRUE(platform::write_reaper_record(records.path(),
                                            {.reaper = kGonePid - 1,
                                             .reaper_start = 1,
                                             .application = recorded_run->application,
                                             .application_start = recorded_run->application_start,
                                             .mark = mark,
                                             .owner = platform::SessionOwner{"stage", "T-1", "implementation", "/p"},
                                             .run = run}));
  // A run whose session had ended, and one of this running process.
  support::write_text(records.path() / "1-1.session", "reaper=" + std::to_string(kGonePid) +
                                                          "\nreaper_start=1\napplication=" + std::to_string(kGonePid) +
                                                          "\napplication_start=1\n");
  auto own = platform::record_of_own_session(::getpid(), std::nullopt);
  ASSERT_TRUE(own);
  auto own_file = platform::write_reaper_record(records.path(), *own);
  ASSERT_TRUE(own_file) << own_file.error();

  auto findings = contain_terminal_sessions(
      {.records = records.path(), .agent_file_folders = std::vector<AgentFileFolder>{}, .guard_this_run = false});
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
  EXPECT_TRUE(bystanders.untouched());
}

TEST(SessionContainmentStart, ARecordIsBelievedOnlyAsFarAsItChecksOut) {
  if (support::ran_in_own_pid_namespace()) return;
  const support::Bystanders bystanders;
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
    pid_t reaper;
    std::uint64_t reaper_start;
    std::optional<fs::path> cgroup;
  };
  const Case cases[] = {
      // The pid runs as recorded, but it is no korvane reaper.
      {"a live process that is not korvane's reaper", sleeper, entry->start_time, std::nullopt},
      // The pid was given to another process since: its session number is that process's.
      {"a reaper pid reused since", sleeper, entry->start_time + 1, std::nullopt},
      // No process has the pid; a group of another's still runs in the session of that number.
      {"a reaper pid whose number is a session without its leader", bystanders.session_without_leader(), 1,
       std::nullopt},
      {"a cgroup that is a plain folder", sleeper, entry->start_time + 1, plain},
      {"a cgroup not named as korvane names them", sleeper, entry->start_time + 1,
       fs::path("/sys/fs/cgroup/user.slice")},
  };
  for (const auto& check : cases) {
    SCOPED_TRACE(check.name);
    ASSERT_TRUE(platform::write_reaper_record(records.path(), {.reaper = check.reaper,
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
  EXPECT_TRUE(bystanders.untouched());
}

TEST(SessionContainmentStart, AStaleRecordEndsOnlyWhatProvablyBelongsToThatSessionOfThatRun) {
  if (support::ran_in_own_pid_namespace()) return;
  const support::Bystanders bystanders;
  support::TempFolder records, dir;
  const std::string mark = "01jz0000000000000000000007";
  const std::string run = ended_run_mark_here();
  const fs::path pids = dir.path() / "pids";
  // A session whose leader has exited, as one that took the recorded reaper's number
  // after a reboot or a pid wrap: nothing in it is korvane's but what carries both marks.
  const std::string script = "exec >/dev/null 2>&1\nsleep 300 & echo $! >> '" + pids.string() +
                             "'\n"
                             "KORVANE_RUN='" +
                             platform::own_run_mark() + "' KORVANE_SESSION=" + mark + " sleep 300 & echo $! >> '" +
                             pids.string() +
                             "'\n"
                             "KORVANE_RUN='" +
                             run + "' KORVANE_SESSION=" + mark + " sleep 300 & echo $! >> '" + pids.string() + "'\n";
  const pid_t leader = ::fork();
  ASSERT_GE(leader, 0);
  if (leader == 0) {
    ::setsid();
    char* none[] = {nullptr};
    ::execle("/bin/sh", "sh", "-c", script.c_str(), nullptr, none);
    _exit(127);
  }
  auto leader_entry = platform::read_proc_entry(leader);
  ASSERT_TRUE(leader_entry);
  ASSERT_EQ(::waitpid(leader, nullptr, 0), leader);
  ASSERT_TRUE(support::eventually([&] { return support::pids_in_file(pids).size() == 3; }));
  const auto members = support::pids_in_file(pids);
  struct Ends {
    std::vector<pid_t> pids;
    ~Ends() {
      for (pid_t pid : pids) ::kill(pid, SIGKILL);
    }
  } ends{members};
  for (pid_t pid : members) ASSERT_TRUE(sleeping(pid));
  for (pid_t pid : members) ASSERT_EQ(::getsid(pid), leader);
  // Both marks, but another user's process (seen as root only).
  std::optional<pid_t> foreign;
  if (::geteuid() == 0) {
    foreign = start_sleeper({"KORVANE_RUN=" + run, "KORVANE_SESSION=" + mark}, kNobody);
    ASSERT_TRUE(sleeping(*foreign));
  }
  auto ended = platform::parse_run_mark(run);
  ASSERT_TRUE(ended);
  ASSERT_TRUE(platform::write_reaper_record(records.path(), {.reaper = leader,
                                                             .reaper_start = leader_entry->start_time,
                                                             .application = ended->application,
                                                             .application_start = ended->application_start,
                                                             .mark = mark,
                                                             .run = run}));

  auto findings = sweep(records.path());

  EXPECT_TRUE(support::is_running(members[0])) << "an unmarked process of the session number was ended";
  EXPECT_TRUE(support::is_running(members[1])) << "a process of another run was ended";
  EXPECT_TRUE(support::eventually([&] { return !support::is_running(members[2]); }));
  if (foreign) {
    EXPECT_TRUE(support::is_running(*foreign)) << "another user's process was ended";
  }
  // Another start beside this one may end the last first (its run has ended): then no warning is ours.
  for (const auto& warning : session_warnings(findings))
    EXPECT_NE(warning.find("1 of its processes"), std::string::npos) << warning;
  if (foreign) end_sleeper(*foreign);
  EXPECT_TRUE(bystanders.untouched());
}

TEST(SessionContainmentStart, EndsOnlyThisUsersProcessesWhoseRunHasProvablyEndedHere) {
  if (support::ran_in_own_pid_namespace()) return;
  const support::Bystanders bystanders;
  support::TempFolder records;
  const std::string ended = ended_run_mark();
  const std::string here = "-" + std::to_string(*platform::own_pid_namespace()) + "-" + platform::own_boot();
  // A run that still runs: a child of ours, named as this version names runs.
  const pid_t live = start_sleeper({});
  ASSERT_TRUE(sleeping(live));
  auto live_entry = platform::read_proc_entry(live);
  ASSERT_TRUE(live_entry);
  const std::string live_mark =
      std::to_string(live) + "-" + std::to_string(live_entry->start_time) + "-0a1b2c3d" + here;
  struct Case {
    const char* name;
    std::string mark;
    std::optional<uid_t> user;
    bool ends;
  };
  std::vector<Case> cases = {
      {"an ended run of this namespace and boot", ended + here, std::nullopt, true},
      {"an ended run of an older version, carried in this namespace", ended, std::nullopt, true},
      {"a run in another pid namespace",
       ended + "-" + std::to_string(*platform::own_pid_namespace() + 1) + "-" + platform::own_boot(), std::nullopt,
       false},
      {"a run of another boot",
       ended + "-" + std::to_string(*platform::own_pid_namespace()) + "-" +
           std::string(32, platform::own_boot()[0] == '0' ? '1' : '0'),
       std::nullopt, false},
      {"a run that still runs", live_mark, std::nullopt, false},
      {"a mark that does not read", "12-x-0a1b2c3d" + here, std::nullopt, false},
  };
  if (::geteuid() == 0) cases.push_back({"another user's process of an ended run", ended + here, kNobody, false});
  std::vector<pid_t> carriers;
  for (const auto& check : cases) {
    carriers.push_back(start_sleeper({"KORVANE_RUN=" + check.mark}, check.user));
    ASSERT_TRUE(sleeping(carriers.back())) << check.name;
  }

  // Another start beside this one may end some of them first: each one's end is checked, not a count.
  (void)sweep(records.path());

  for (std::size_t index = 0; index < cases.size(); ++index) {
    SCOPED_TRACE(cases[index].name);
    if (cases[index].ends) {
      int status = 0;
      ASSERT_EQ(::waitpid(carriers[index], &status, 0), carriers[index]);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    } else {
      EXPECT_TRUE(support::is_running(carriers[index]));
      end_sleeper(carriers[index]);
    }
  }
  end_sleeper(live);
  EXPECT_TRUE(bystanders.untouched());
}

// A korvane in a pid namespace of its own (a container, a sandbox) beside a
// start outside it: its run's pids mean other processes out here, but the
// run is not this namespace's to judge, and nothing of it is touched.
TEST(SessionContainmentStart, ARunInAnotherPidNamespaceIsSparedByAStartOutsideIt) {
  if (!support::own_pid_namespaces_for_hosts_work()) GTEST_SKIP() << "no pid namespace of its own can be had here";
  const support::Bystanders bystanders;
  support::TempFolder records;
  const std::string value = new_ulid_lower();
  ASSERT_EQ(::setenv("KORVANE_NAMESPACE_TEST_MARK", value.c_str(), 1), 0);
  const std::string entry = "KORVANE_NAMESPACE_TEST_MARK=" + value;
  auto host = support::start_in_own_pid_namespace({support::build_bin_dir() + "/runner_host",
                                                   support::build_bin_dir() + "/korvane",
                                                   "sleep 300 & setsid sleep 300 & wait"});
  ::unsetenv("KORVANE_NAMESPACE_TEST_MARK");
  ASSERT_GT(host.pid, 0);
  const support::PidNamespaceEnd ends(host.pid);
  char line[32] = {};
  ASSERT_NE(std::fgets(line, sizeof line, host.output), nullptr);
  std::fclose(host.output);
  ASSERT_STREQ(line, "started\n");
  std::vector<pid_t> run;
  ASSERT_TRUE(support::eventually([&] {
    run = support::running_with_environment(entry, "KORVANE_RUN=");
    return run.size() >= 3;
  }));
  auto findings = sweep(records.path());

  for (pid_t pid : run) EXPECT_TRUE(support::is_running(pid)) << pid << " of the namespace's run was ended";
  EXPECT_TRUE(session_warnings(findings).empty());
  // Its own guardian ends it at its quit.
  ::close(host.input);
  for (pid_t pid : run) EXPECT_TRUE(support::eventually([&] { return !support::is_running(pid); })) << pid;
  EXPECT_TRUE(bystanders.untouched());
}

// The same with a live terminal session of that run and its record in the records
// folder both share (a sandbox that shares the home folder): the record names pids of
// its own namespace, which mean other processes out here, so a start outside judges
// neither the record nor its session; the run's own quit ends them and clears it.
TEST(SessionContainmentStart, ALiveSessionOfARunInAnotherPidNamespaceIsSparedWithItsRecord) {
  if (!support::own_pid_namespaces_for_hosts_work()) GTEST_SKIP() << "no pid namespace of its own can be had here";
  const support::Bystanders bystanders;
  support::TempFolder dir;
  const fs::path records = dir.path() / "records";
  const fs::path runtime = dir.path() / "runtime";
  fs::create_directories(records);
  fs::create_directories(runtime);
  support::write_text(dir.path() / "agent.sh", "sleep 300 &\n: > \"$DIR/ready\"\nwait\n");
  const std::string value = new_ulid_lower();
  support::HostProgram host;
  {
    support::ScopedEnv home("HOME", (dir.path() / "home").string());
    support::ScopedEnv folder("XDG_RUNTIME_DIR", runtime.string());
    support::ScopedEnv entry("KORVANE_NAMESPACE_TEST_MARK", value);
    host = support::start_in_own_pid_namespace(
        {support::build_bin_dir() + "/containment_host", records.string(), dir.path().string()});
  }
  ASSERT_GT(host.pid, 0);
  const support::PidNamespaceEnd ends(host.pid);
  char line[64] = {};
  ASSERT_NE(std::fgets(line, sizeof line, host.output), nullptr);
  std::fclose(host.output);
  ASSERT_TRUE(std::string_view(line).starts_with("started 0 ")) << line;
  ASSERT_TRUE(support::eventually([&] { return fs::exists(dir.path() / "ready"); }));
  std::vector<fs::path> recorded;
  for (const auto& file : fs::directory_iterator(records)) recorded.push_back(file.path());
  ASSERT_EQ(recorded.size(), 1u);
  // The session's reaper, its agent, the agent's sleep and the runner's child.
  std::vector<pid_t> session;
  ASSERT_TRUE(support::eventually([&] {
    session = support::running_with_environment("KORVANE_NAMESPACE_TEST_MARK=" + value, "KORVANE_RUN=");
    return session.size() >= 4;
  }));

  auto findings = sweep(records);

  for (pid_t pid : session) EXPECT_TRUE(support::is_running(pid)) << pid << " of the namespace's session was ended";
  EXPECT_TRUE(fs::exists(recorded[0])) << "the record of a live run elsewhere was removed";
  EXPECT_TRUE(session_warnings(findings).empty());
  ::close(host.input);
  for (pid_t pid : session) EXPECT_TRUE(support::eventually([&] { return !support::is_running(pid); })) << pid;
  EXPECT_TRUE(support::eventually([&] { return !fs::exists(recorded[0]); }));
  EXPECT_TRUE(bystanders.untouched());
}

// Two runs side by side, the second started while the first runs (a second
// window): the second start's sweep leaves every process, record and agent
// file of the first alone; the first's quit then ends its own and removes
// its files and record, and leaves the second's.
TEST(SessionContainmentStart, ASecondRunsStartLeavesTheFirstRunAlone) {
  if (support::ran_in_own_pid_namespace()) return;
  const support::Bystanders bystanders;
  support::TempFolder dir;
  const fs::path records = dir.path() / "records";
  const fs::path runtime = dir.path() / "runtime";
  fs::create_directories(records);
  fs::create_directories(runtime);
  // Only processes that stay: the setsid one's shell is waited for, and the agent says when it is done starting.
  support::write_text(dir.path() / "agent.sh",
                      "setsid sh -c 'sleep 300 & exit 0' & wait $!\n"
                      "sleep 300 &\n"
                      ": > \"$DIR/ready-$KORVANE_SIDE_TEST_MARK\"\n"
                      "wait\n");
  const std::string value = new_ulid_lower();
  struct Run {
    support::HostProgram host;
    std::vector<pid_t> processes;
  };
  // Each run's processes are told apart by a test entry of their own.
  auto start_run = [&](const std::string& name) {
    support::ScopedEnv home("HOME", (dir.path() / "home").string());
    support::ScopedEnv folder("XDG_RUNTIME_DIR", runtime.string());
    support::ScopedEnv entry("KORVANE_SIDE_TEST_MARK", value + name);
    Run run{.host = support::start_host_program(
                {support::build_bin_dir() + "/containment_host", records.string(), dir.path().string()})};
    char line[64] = {};
    EXPECT_NE(std::fgets(line, sizeof line, run.host.output), nullptr);
    std::fclose(run.host.output);
    EXPECT_TRUE(std::string_view(line).starts_with("started 0 ")) << line;
    // The reaper, the agent, its sleep, the setsid one and the runner's child.
    EXPECT_TRUE(support::eventually([&] { return fs::exists(dir.path() / ("ready-" + value + name)); }));
    EXPECT_TRUE(support::eventually([&] {
      run.processes = support::running_with_environment("KORVANE_SIDE_TEST_MARK=" + value + name, "KORVANE_RUN=");
      return run.processes.size() == 5;
    }));
    return run;
  };
  auto files_in = [](const fs::path& folder) {
    std::set<fs::path> found;
    std::error_code error;
    for (const auto& file : fs::recursive_directory_iterator(folder, error))
      if (file.is_regular_file()) found.insert(file.path());
    return found;
  };
  auto agent_files = [&] { return files_in(runtime); };

  Run first = start_run("first");
  const auto first_files = agent_files();
  const auto first_records = files_in(records);
  ASSERT_EQ(first_files.size(), 1u);
  ASSERT_EQ(first_records.size(), 1u);

  Run second = start_run("second");

  for (pid_t pid : first.processes) EXPECT_TRUE(support::is_running(pid)) << pid << " of the first run was ended";
  for (const auto& file : first_records) EXPECT_TRUE(fs::exists(file)) << file;
  for (const auto& file : first_files) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_EQ(files_in(records).size(), 2u);
  EXPECT_EQ(agent_files().size(), 2u);

  // The first quits: its own go, the second's stay.
  ::close(first.host.input);
  ASSERT_EQ(::waitpid(first.host.pid, nullptr, 0), first.host.pid);
  for (pid_t pid : first.processes) EXPECT_TRUE(support::eventually([&] { return !support::is_running(pid); })) << pid;
  for (const auto& file : first_files) EXPECT_FALSE(fs::exists(file)) << file;
  for (const auto& file : first_records) EXPECT_FALSE(fs::exists(file)) << file;
  for (pid_t pid : second.processes) EXPECT_TRUE(support::is_running(pid)) << pid << " of the second run was ended";
  EXPECT_EQ(agent_files().size(), 1u);

  ::close(second.host.input);
  ASSERT_EQ(::waitpid(second.host.pid, nullptr, 0), second.host.pid);
  for (pid_t pid : second.processes) EXPECT_TRUE(support::eventually([&] { return !support::is_running(pid); })) << pid;
  EXPECT_TRUE(agent_files().empty());
  EXPECT_TRUE(files_in(records).empty());
  EXPECT_TRUE(bystanders.untouched());
}

TEST(SessionContainmentStart, RemovesTheAgentFilesOfEndedRunsAndKeepsTheLiveOnes) {
  if (support::ran_in_own_pid_namespace()) return;
  const support::Bystanders bystanders;
  support::TempFolder records, config, runtime, settings;
  const std::string ended = ended_run_mark();
  const std::string ended_here = ended_run_mark_here();
  const std::string elsewhere =
      ended + "-" + std::to_string(*platform::own_pid_namespace() + 1) + "-" + platform::own_boot();
  const std::string own = platform::own_run_mark();
  // Each relative to its folder: the guard settings lie in a folder per owner.
  const fs::path killed_owner = settings.path() / "T-1";
  const fs::path live_owner = settings.path() / "T-2";
  const std::vector<fs::path> gone = {
      config.path() / ("mcp-" + ended + "-a1b2c3.json"), config.path() / ("mcp-" + ended_here + "-a1b2c4.json"),
      runtime.path() / ("korvane-sysprompt-" + ended + "-01jz0000000000000000000000.txt"),
      killed_owner / ("settings-" + ended_here + "-01jz0000000000000000000002.json"),
      killed_owner / ("settings-" + ended_here + "-01jz0000000000000000000002.tools-listed")};
  const std::vector<fs::path> kept = {
      config.path() / ("mcp-" + own + "-d4e5f6.json"), config.path() / ("mcp-" + elsewhere + "-d4e5f7.json"),
      runtime.path() / ("korvane-sysprompt-" + own + "-01jz0000000000000000000001.txt"),
      config.path() / "mcp-notarun.json", runtime.path() / ("notes-" + ended + "-x.txt"),
      live_owner / ("settings-" + own + "-01jz0000000000000000000003.json"),
      // Named before the run mark was in the name: whose it is cannot be told.
      live_owner / "settings-01jz0000000000000000000004.json"};
  for (const auto& file : gone) support::write_text(file, "{}");
  for (const auto& file : kept) support::write_text(file, "{}");
  // A link named as an ended run's file is not followed, nor removed.
  const fs::path target = runtime.path() / "target";
  support::write_text(target, "keep");
  fs::create_symlink(target, config.path() / ("mcp-" + ended + "-link.json"));

  auto findings = sweep(records.path(), {config.path(), runtime.path(), {settings.path(), true}});
  EXPECT_EQ(findings.agent_files_removed, gone.size());
  for (const auto& file : gone) EXPECT_FALSE(fs::exists(file)) << file;
  for (const auto& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_FALSE(fs::exists(killed_owner));
  EXPECT_TRUE(fs::is_symlink(config.path() / ("mcp-" + ended + "-link.json")));
  EXPECT_EQ(support::read_text(target), "keep");
  EXPECT_TRUE(bystanders.untouched());
}

}  // namespace
}  // namespace korvane::startup
