// The real programs' shared start-up road (app/program_start.cpp) holds what they
// start, seen from outside through /proc: the browser tests' bridge and the window
// (korvane under Xvfb), each started as a builder's is, run their run guardian (a
// child of theirs whose words name this run's mark: this program's pid and start
// time) and are child subreapers: a helper double-forked by what they started (a
// stand-in `gh`, which the start-up's identity resolution runs on a fresh home) is
// adopted by the program itself, not by init. After a kill -9 of the program the
// helper and the stand-in still running end, and the guardian too, its work done.
// Each case runs again in a pid namespace of its own (support/namespace_host.h),
// where no other korvane's start-up sweep can end what only the guardian may end;
// the window's display is started outside it, so that its lock names a pid every
// other Xvfb reads right. Signalled are only the program (a child not yet reaped)
// and processes whose environment carries this case's own mark.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ids.h"
#include "platform/containment/run_guardian.h"
#include "platform/containment/run_marks.h"
#include "platform/proc_table.h"
#include "support/build_paths.h"
#include "support/bystanders.h"
#include "support/namespace_host.h"
#include "support/scoped_env.h"
#include "support/session_processes.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

extern char** environ;

namespace korvane::startup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::eventually;

// The case's own mark in the environment of everything it starts: what carries it is ours.
constexpr std::string_view kCaseMarkVariable = "KORVANE_REAL_PROGRAM_CASE";
// The display the window's case started outside its pid namespace.
constexpr const char* kDisplayVariable = "KORVANE_REAL_PROGRAM_DISPLAY";

// Safety nets, not timings: a window's start on a busy machine of two cores takes long.
constexpr auto kStartLimit = 300s;
constexpr auto kEventLimit = 60s;

// The words of a process's command line.
std::vector<std::string> command_words(pid_t pid) {
  std::vector<std::string> words;
  const std::string text = support::read_text("/proc/" + std::to_string(pid) + "/cmdline");
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    words.emplace_back(text, start, end - start);
    start = end + 1;
  }
  return words;
}

// A process as seen once: its pid and start time name it for good.
struct Seen {
  pid_t pid = 0;
  std::uint64_t start_time = 0;
};

std::optional<Seen> seen_now(pid_t pid) {
  const auto entry = platform::read_proc_entry(pid);
  if (!entry || platform::is_ended_state(entry->state)) return std::nullopt;
  return Seen{pid, entry->start_time};
}

bool still_runs(const Seen& seen) {
  const auto entry = platform::read_proc_entry(seen.pid);
  return entry && entry->start_time == seen.start_time && !platform::is_ended_state(entry->state);
}

// The stand-in `gh`: the start-up's `gh api user` appends its pid, double-forks a
// helper into a session of its own (its parent, a subshell, ends at once) and then
// hangs, as a slow gh does; any other call fails. The helper appends its pid and waits.
std::string stand_in_gh(const fs::path& bin, const fs::path& record) {
  return "#!/bin/sh\n"
         "[ \"$1 $2\" = 'api user' ] || exit 1\n"
         "printf '%s\\n' \"$$\" >> '" +
         (record / "gh").string() +
         "'\n"
         "( setsid sh '" +
         (bin / "helper.sh").string() +
         "' </dev/null >/dev/null 2>&1 & )\n"
         "exec sleep 600\n";
}

std::string helper_script(const fs::path& record) {
  return "printf '%s\\n' \"$$\" >> '" + (record / "helper").string() + "'\nexec sleep 600\n";
}

// A home of its own for the program, the stand-in first on PATH, the case's mark.
struct World {
  support::TempFolder root;
  const std::string mark = new_ulid_lower();
  fs::path bin() const { return root.path() / "bin"; }
  fs::path record() const { return root.path() / "record"; }
  fs::path log() const { return root.path() / "program.log"; }

  World() {
    for (const char* folder : {"bin", "record", "home/.config", "home/.local/share", "home/.local/state", "home/.cache",
                               "runtime", "tmp", "cwd"})
      fs::create_directories(root.path() / folder);
    fs::permissions(root.path() / "runtime", fs::perms::owner_all);
    support::write_text(bin() / "gh", stand_in_gh(bin(), record()));
    fs::permissions(bin() / "gh", fs::perms::owner_all);
    support::write_text(bin() / "helper.sh", helper_script(record()));
  }

  // This process's environment, less what names another run or display, with the world's.
  std::vector<std::string> environment(const std::vector<std::pair<std::string, std::string>>& extra) const {
    const fs::path home = root.path() / "home";
    const char* path = std::getenv("PATH");
    std::vector<std::pair<std::string, std::string>> set = {
        {"HOME", home.string()},
        {"XDG_CONFIG_HOME", (home / ".config").string()},
        {"XDG_DATA_HOME", (home / ".local/share").string()},
        {"XDG_STATE_HOME", (home / ".local/state").string()},
        {"XDG_CACHE_HOME", (home / ".cache").string()},
        {"XDG_RUNTIME_DIR", (root.path() / "runtime").string()},
        {"TMPDIR", (root.path() / "tmp").string()},
        {"PATH", bin().string() + ":" + (path ? path : "/usr/bin:/bin")},
        {"KORVANE_LOG", "info"},
        {"NO_COLOR", "1"},
        {std::string(kCaseMarkVariable), mark}};
    set.insert(set.end(), extra.begin(), extra.end());
    const std::set<std::string> dropped = {std::string(platform::kRunMarkVariable),
                                           std::string(platform::kSessionMarkVariable), "DISPLAY", "WAYLAND_DISPLAY",
                                           kDisplayVariable};
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
      const std::string_view text(*entry);
      const std::string name(text.substr(0, text.find('=')));
      const bool replaced = std::ranges::any_of(set, [&](const auto& item) { return item.first == name; });
      if (!replaced && !dropped.contains(name)) entries.emplace_back(text);
    }
    for (const auto& [name, value] : set) entries.push_back(name + "=" + value);
    return entries;
  }

  // Whether `pid` carries this case's mark: then it is one of ours, whatever became of its parent.
  bool ours(pid_t pid) const {
    return pid != ::getpid() && platform::environment_value_of(pid, kCaseMarkVariable) == mark;
  }
};

// The program, started in the world's folder with its output in the log; its standard
// input a pipe held open (the bridge's end is its close), until the kill -9.
struct Program {
  pid_t pid = -1;
  int input = -1;
  bool reaped = false;
};

Program start_program(const std::vector<std::string>& args, const std::vector<std::string>& environment,
                      const World& world) {
  Program program;
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return program;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, world.log().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, (world.root.path() / "cwd").c_str());
  std::vector<std::string> words = args;
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> entries = environment;
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  if (::posix_spawn(&program.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) program.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  program.input = in[1];
  return program;
}

// The program's run guardian: a child of the program under the guardian's word, whose
// run mark names the program's pid and start time in this pid namespace.
struct Guardian {
  Seen seen;
  std::string mark;
};

std::optional<Guardian> guardian_of(const Seen& program) {
  for (pid_t child : support::children_of(program.pid)) {
    const auto words = command_words(child);
    if (words.size() != 3 || words[1] != platform::kRunGuardianWord) continue;
    const auto mark = platform::parse_run_mark(words[2]);
    if (!mark || mark->application != program.pid || mark->application_start != program.start_time) continue;
    if (mark->pid_namespace != platform::own_pid_namespace()) continue;
    if (auto seen = seen_now(child)) return Guardian{*seen, words[2]};
  }
  return std::nullopt;
}

// Every pid the stand-ins recorded so far, as seen now (those still running).
std::vector<Seen> recorded(const fs::path& file) {
  std::vector<Seen> found;
  for (pid_t pid : support::pids_in_file(file))
    if (auto seen = seen_now(pid)) found.push_back(*seen);
  return found;
}

// What a failed case leaves: the program killed and reaped, then every process
// that carries the case's mark (the stand-ins, their helpers, a guardian).
class Leftovers {
 public:
  Leftovers(const World& world, Program& program) : world_(world), program_(program) {}
  ~Leftovers() {
    if (program_.pid > 0 && !program_.reaped) {
      ::kill(program_.pid, SIGKILL);
      ::waitpid(program_.pid, nullptr, 0);
    }
    if (program_.input >= 0) ::close(program_.input);
    for (const auto& [pid, entry] : platform::scan_processes())
      if (!platform::is_ended_state(entry.state) && world_.ours(pid)) ::kill(pid, SIGKILL);
  }
  Leftovers(const Leftovers&) = delete;
  Leftovers& operator=(const Leftovers&) = delete;

 private:
  const World& world_;
  Program& program_;
};

// The whole case for one program: started, its guardian and its adoption of an
// orphan seen, then killed with kill -9 and what it started seen to end.
void check_real_program(const std::vector<std::string>& args,
                        const std::vector<std::pair<std::string, std::string>>& extra_environment) {
  const support::Bystanders bystanders;
  const World world;
  ASSERT_FALSE(world.root.path().empty());
  Program program = start_program(args, world.environment(extra_environment), world);
  ASSERT_GT(program.pid, 0) << "cannot start " << args[0];
  const Leftovers leftovers(world, program);
  auto log = [&] { return "\n" + args[0] + " printed:\n" + support::read_text(world.log()); };
  const auto started = seen_now(program.pid);
  ASSERT_TRUE(started) << log();
  const Seen self = *started;

  // The start-up's identity resolution runs the stand-in gh, which double-forks its helper.
  ASSERT_TRUE(eventually(
      [&] {
        return !still_runs(self) ||
               (!recorded(world.record() / "gh").empty() && !recorded(world.record() / "helper").empty());
      },
      kStartLimit))
      << "the stand-in gh and its helper never ran" << log();
  ASSERT_TRUE(still_runs(self)) << "the program ended at its start" << log();

  // (a) Its run guardian runs, a child of this program named by this run's mark.
  std::optional<Guardian> guardian;
  EXPECT_TRUE(eventually([&] { return (guardian = guardian_of(self)).has_value(); }, kEventLimit))
      << "no run guardian of this run runs beside the program" << log();

  // (b) The helper's parent, a subshell of the stand-in, has ended: the helper is the program's now.
  const auto gh = recorded(world.record() / "gh");
  const auto helpers = recorded(world.record() / "helper");
  ASSERT_FALSE(helpers.empty()) << "the helper ended before it was seen" << log();
  auto child_of_a_stand_in = [&](pid_t pid) {
    const auto entry = platform::read_proc_entry(pid);
    return entry && std::ranges::any_of(gh, [&](const Seen& one) { return one.pid == entry->parent; });
  };
  for (const Seen& helper : helpers) {
    std::optional<platform::ProcEntry> entry;
    ASSERT_TRUE(eventually([&] {
      entry = platform::read_proc_entry(helper.pid);
      return !entry || !child_of_a_stand_in(entry->parent);
    }));
    ASSERT_TRUE(entry && still_runs(helper)) << "helper " << helper.pid << " ended before the kill" << log();
    EXPECT_EQ(entry->parent, self.pid) << "the orphaned helper " << helper.pid << " was adopted by " << entry->parent
                                       << ", not by the program: it is no child subreaper" << log();
  }
  // What the program started carries its run's mark, the one its guardian watches.
  if (guardian) {
    for (const Seen& one : gh)
      EXPECT_EQ(platform::environment_value_of(one.pid, platform::kRunMarkVariable), guardian->mark);
    for (const Seen& one : helpers)
      EXPECT_EQ(platform::environment_value_of(one.pid, platform::kRunMarkVariable), guardian->mark);
  }

  // The crash: what ran of what it started just before it ends after it.
  std::vector<std::pair<Seen, std::string>> running;
  for (const Seen& one : gh)
    if (still_runs(one)) running.emplace_back(one, "the stand-in gh " + std::to_string(one.pid));
  for (const Seen& one : helpers)
    if (still_runs(one)) running.emplace_back(one, "the stand-in's helper " + std::to_string(one.pid));
  ASSERT_EQ(::kill(self.pid, SIGKILL), 0);
  ASSERT_EQ(::waitpid(self.pid, nullptr, 0), self.pid);
  program.reaped = true;
  for (const auto& [one, what] : running) {
    EXPECT_TRUE(eventually([&] { return !still_runs(one); }, kEventLimit))
        << what << ", started by the program, still runs after its kill -9: no guardian ended it" << log();
  }
  if (guardian) {
    EXPECT_TRUE(eventually([&] { return !still_runs(guardian->seen); }, kEventLimit))
        << "the guardian " << guardian->seen.pid << " did not end after its work" << log();
  }
  EXPECT_TRUE(bystanders.untouched());
}

// Xvfb on a free display, started by the window's case outside its pid namespace.
class OwnDisplay {
 public:
  explicit OwnDisplay(const fs::path& log) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    std::vector<std::string> words = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // Xvfb writes the display's number once it serves it.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + kEventLimit;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline && number.find('\n') == std::string::npos) {
      pollfd watched{.fd = ends[0], .events = POLLIN, .revents = 0};
      if (::poll(&watched, 1, 100) <= 0) continue;
      char buffer[16];
      const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
      if (got <= 0) break;
      number.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    if (number.find('\n') != std::string::npos) name_ = ":" + number.substr(0, number.find('\n'));
  }
  ~OwnDisplay() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!eventually([&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, 10s)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  OwnDisplay(const OwnDisplay&) = delete;
  OwnDisplay& operator=(const OwnDisplay&) = delete;

  // ":<number>"; empty when Xvfb did not serve one.
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

TEST(RealProgramContainment, TheTestBridgeRunsItsGuardianAdoptsOrphansAndAKillNineEndsWhatItStarted) {
  const std::string bridge = support::build_bin_dir() + "/korvane-test-bridge";
  if (!fs::exists(bridge)) GTEST_SKIP() << "the test bridge is built only with KORVANE_TEST_BRIDGE=ON";
  if (support::ran_in_own_pid_namespace()) return;
  check_real_program({bridge}, {});
}

TEST(RealProgramContainment, TheWindowRunsItsGuardianAdoptsOrphansAndAKillNineEndsWhatItStarted) {
  std::optional<support::TempFolder> display_folder;
  std::optional<OwnDisplay> display;
  std::optional<support::ScopedEnv> display_named;
  if (!support::in_own_pid_namespace_run()) {
    display_folder.emplace();
    display.emplace(display_folder->path() / "xvfb.log");
    ASSERT_FALSE(display->name().empty()) << "Xvfb served no display (scripts/setup installs it):\n"
                                          << support::read_text(display_folder->path() / "xvfb.log");
    display_named.emplace(kDisplayVariable, display->name());
  }
  if (support::ran_in_own_pid_namespace()) return;
  const char* name = std::getenv(kDisplayVariable);
  ASSERT_NE(name, nullptr);
  check_real_program({support::build_bin_dir() + "/korvane"}, {{"DISPLAY", name}, {"GDK_BACKEND", "x11"}});
}

}  // namespace
}  // namespace korvane::startup
