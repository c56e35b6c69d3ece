// The guardian's wait on its lifeline and its start from the application.
#include "platform/containment/run_guardian.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/io_error.h"
#include "platform/containment/own_children.h"
#include "platform/containment/run_marks.h"
#include "platform/containment/session_reaper.h"

extern char** environ;

namespace korvane::platform {
namespace {

using namespace std::chrono_literals;

// A guardian that keeps dying is started again after a pause that doubles
// from the first to the longest; one that lived a steady while starts over.
constexpr auto kFirstRestartPause = 50ms;
constexpr auto kLongestRestartPause = 10s;
constexpr auto kSteadyGuardianLife = 60s;
// A reaper ends its tree in a few milliseconds; past this one it is stuck.
constexpr auto kReapersOwnEnd = 3s;

struct GuardianState {
  std::mutex mutex;
  std::optional<pid_t> pid;
  int lifeline_write = -1;
  std::optional<std::string> trouble;
  RunGuardianLog log = nullptr;
};

GuardianState& guardian_state() {
  static GuardianState* state = new GuardianState;  // left to the process's end, as the lifeline
  return *state;
}

// Starts one guardian on the lifeline's read end; its pid.
Result<pid_t> spawn_guardian(const std::string& launcher, int lifeline_read) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, lifeline_read, kGuardianLifelineFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, kGuardianLifelineFd + 1);
  sigset_t no_signals, all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  sigdelset(&all_signals, SIGKILL);
  sigdelset(&all_signals, SIGSTOP);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setsigdefault(&attributes, &all_signals);
  std::vector<std::string> words = {launcher, std::string(kRunGuardianWord), own_run_mark()};
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The guardian carries no mark itself: it would end itself, and an inherited
  // one would make another run's guardian end it.
  std::vector<std::string> environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    auto name = text.substr(0, text.find('='));
    if (name != kRunMarkVariable && name != kSessionMarkVariable) environment.emplace_back(text);
  }
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  int spawned = ::posix_spawn(&pid, launcher.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return fail("Failed to start the run guardian: " + io_error_text(spawned));
  register_own_child(pid);
  return pid;
}

// What stands in the way of the guardian, said where the builder looks: once a
// streak, and cleared once a guardian runs again.
void note_trouble(std::optional<std::string> trouble) {
  {
    std::lock_guard held(guardian_state().mutex);
    if (guardian_state().trouble == trouble) return;
    guardian_state().trouble = trouble;
  }
  RunGuardianLog log;
  {
    std::lock_guard held(guardian_state().mutex);
    log = guardian_state().log;
  }
  if (!trouble) {
    if (log) log(false, "the run guardian runs again");
    return;
  }
  std::fprintf(stderr, "Warning: %s\n", trouble->c_str());
  if (log) log(true, *trouble);
}

// Reaps the guardian and starts it again for as long as this process runs (it
// ends only once the lifeline closes, which is at our own end).
void watch_guardian(std::string launcher, int lifeline_read, pid_t pid) {
  auto pause = std::chrono::milliseconds(0);
  for (;;) {
    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    release_own_child(pid);
    if (std::chrono::steady_clock::now() - started >= kSteadyGuardianLife) pause = 0ms;
    for (;;) {
      std::this_thread::sleep_for(pause);
      pause = pause == 0ms ? kFirstRestartPause : std::min(pause * 2, std::chrono::milliseconds(kLongestRestartPause));
      auto again = spawn_guardian(launcher, lifeline_read);
      if (!again) {
        note_trouble(again.error() + "; the processes this run starts may outlive it until it can be started");
        continue;
      }
      pid = *again;
      {
        std::lock_guard held(guardian_state().mutex);
        guardian_state().pid = pid;
      }
      note_trouble(std::nullopt);
      break;
    }
  }
}

// Whether `pid` runs as a session reaper (the word after the launcher).
bool is_session_reaper(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
  std::string launcher, word;
  return std::getline(file, launcher, '\0') && std::getline(file, word, '\0') && word == kSessionReaperWord;
}

// The run's session reapers end their own trees once their lifeline closes
// with the application, and they alone reach a helper that cleared its marks:
// one ended before it is done leaves that helper to init. They get a while to
// finish first; past it they are ended with the rest.
void let_reapers_end_their_trees(const std::string& mark) {
  const auto deadline = std::chrono::steady_clock::now() + kReapersOwnEnd;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto marked = processes_marked(kRunMarkVariable, mark);
    if (std::none_of(marked.begin(), marked.end(), is_session_reaper)) return;
    std::this_thread::sleep_for(5ms);
  }
}

}  // namespace

void set_run_guardian_log(RunGuardianLog log) {
  std::lock_guard held(guardian_state().mutex);
  guardian_state().log = log;
}

std::optional<int> run_run_guardian(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) != kRunGuardianWord) return std::nullopt;
  if (argc != 3 || !parse_run_mark(argv[2])) return 2;
  const std::string mark = argv[2];
  for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE})
    ::signal(signal_number, SIG_IGN);
  // Nothing comes down the lifeline but its end: a byte is read past, the end ends the wait.
  for (;;) {
    pollfd watched{.fd = kGuardianLifelineFd, .events = POLLIN, .revents = 0};
    int ready = ::poll(&watched, 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    char byte;
    ssize_t got = ::read(kGuardianLifelineFd, &byte, 1);
    if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) break;
  }
  let_reapers_end_their_trees(mark);
  end_marked_processes(kRunMarkVariable, mark);
  return 0;
}

std::optional<std::string> run_guardian_trouble() {
  std::lock_guard held(guardian_state().mutex);
  return guardian_state().trouble;
}

std::optional<pid_t> run_guardian_pid() {
  std::lock_guard held(guardian_state().mutex);
  return guardian_state().pid;
}

Result<pid_t> start_run_guardian(const std::filesystem::path& launcher) {
  auto& state = guardian_state();
  std::lock_guard held(state.mutex);
  if (state.pid) return *state.pid;
  int lifeline[2];
  if (::pipe2(lifeline, O_CLOEXEC) != 0) return fail("Failed to start the run guardian: " + io_error_text(errno));
  // Above the guardian's own descriptor numbers, so the spawn's dup2 always makes a copy.
  if (lifeline[0] <= kGuardianLifelineFd) {
    int moved = ::fcntl(lifeline[0], F_DUPFD_CLOEXEC, kGuardianLifelineFd + 1);
    ::close(lifeline[0]);
    lifeline[0] = moved;
  }
  auto pid = spawn_guardian(launcher.string(), lifeline[0]);
  if (!pid) {
    ::close(lifeline[0]);
    ::close(lifeline[1]);
    return pid;
  }
  // The write end is never closed: it closes with this process, whatever ends it.
  state.lifeline_write = lifeline[1];
  state.pid = *pid;
  std::thread(watch_guardian, launcher.string(), lifeline[0], *pid).detach();
  return *pid;
}

}  // namespace korvane::platform
