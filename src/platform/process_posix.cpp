// The process runner over posix_spawnp and poll, and the /proc scan for lock holders.
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/io_error.h"
#include "platform/exe_finder.h"
#include "platform/containment/own_children.h"
#include "platform/process_tail.h"
#include "platform/containment/run_marks.h"
#include "platform/containment/session_containment.h"
#include "platform/containment/session_reaper.h"

extern char** environ;

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// How often a limit counted on a caller's clock is looked at.
constexpr std::chrono::milliseconds kLimitClockLook{20};

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A descriptor that landed on 0, 1 or 2 (our own standard streams were closed)
// would be clobbered by the child's dup2 of another pipe; move it up.
int above_standard_streams(int fd) {
  if (fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

int make_pipe(Fd& read_end, Fd& write_end) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
  read_end.reset(above_standard_streams(ends[0]));
  write_end.reset(above_standard_streams(ends[1]));
  if (!read_end.open() || !write_end.open()) return errno;
  return 0;
}

void set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// A contained child carries this run's mark, so that it and everything it
// starts end with the application; a detached one (another window) carries no
// mark at all, also none this process inherited.
enum class Containment { contained, detached };

std::vector<std::string> child_environment(const ProcessCommand& command, Containment containment) {
  auto dropped = [&](std::string_view name) {
    if (name == kRunMarkVariable || name == kSessionMarkVariable) return true;
    if (std::find(command.env_remove.begin(), command.env_remove.end(), name) != command.env_remove.end()) {
      return true;
    }
    return std::any_of(command.env_set.begin(), command.env_set.end(),
                       [&](const auto& entry) { return entry.first == name; });
  };
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!dropped(text.substr(0, text.find('=')))) environment.emplace_back(text);
  }
  for (const auto& [name, value] : command.env_set) {
    if (name != kRunMarkVariable && name != kSessionMarkVariable) environment.push_back(name + "=" + value);
  }
  if (containment == Containment::contained)
    environment.push_back(std::string(kRunMarkVariable) + "=" + own_run_mark());
  return environment;
}

// Blocks SIGPIPE on this thread while we write to the child's stdin, so a child
// that stops reading gives EPIPE instead of killing us; the SIGPIPE our own
// write raised is taken off the pending set before the mask is restored.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipe_only_);
    sigaddset(&pipe_only_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_only_, &previous_);
  }
  ~SigpipeGuard() {
    if (raised_ && !was_pending_) {
      const timespec zero{};
      while (sigtimedwait(&pipe_only_, nullptr, &zero) < 0 && errno == EINTR) {}
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  void note_raised() { raised_ = true; }

 private:
  sigset_t pipe_only_;
  sigset_t previous_;
  bool was_pending_ = false;
  bool raised_ = false;
};

// Drops the start of the captured bytes beyond `limit`; trimmed only once it
// is twice over, so a chatty child costs no copy per read.
void keep_tail(std::string& into, std::size_t limit, bool exact) {
  if (into.size() > (exact ? limit : 2 * limit)) into.erase(0, into.size() - limit);
}

// Reads what is there now; false once the pipe reached its end or failed.
bool read_available(int fd, std::string& into, std::size_t limit) {
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      into.append(buffer, static_cast<std::size_t>(got));
      keep_tail(into, limit, false);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
}

void drain(Fd& fd, std::string& into, std::size_t limit) {
  if (fd.open()) read_available(fd.get(), into, limit);
  fd.reset();
  keep_tail(into, limit, true);
}

int wait_for(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

void fill_ending(int status, ProcessResult& result) {
  if (WIFEXITED(status)) {
    result.ending = ProcessResult::Ending::exited;
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.ending = ProcessResult::Ending::signalled;
    result.signal_number = WTERMSIG(status);
  }
}

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  // The first descriptor the child does not keep: above the reaper's two when it has them.
  int closed_from = 3;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

// Starts the child once the standard streams are set up in `setup`: no other
// inherited descriptor, its working folder, a session of its own, default
// signal dispositions and an empty mask. The posix_spawnp result.
int spawn_child(const ProcessCommand& command, SpawnSetup& setup, pid_t& pid, Containment containment) {
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, setup.closed_from);
  if (!command.working_dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&setup.actions, command.working_dir.c_str());
  }
  sigset_t no_signals, all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  sigdelset(&all_signals, SIGKILL);
  sigdelset(&all_signals, SIGSTOP);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setsigmask(&setup.attributes, &no_signals);
  posix_spawnattr_setsigdefault(&setup.attributes, &all_signals);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const auto& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment = child_environment(command, containment);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  return ::posix_spawnp(&pid, command.program.c_str(), &setup.actions, &setup.attributes, argv.data(), envp.data());
}

struct GroupMember {
  char state = '?';
  std::vector<std::string> argv;  // empty for a zombie
};

// Every process whose process group is `group`, read from /proc.
std::vector<GroupMember> group_members(pid_t group) {
  std::vector<GroupMember> members;
  std::error_code error;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    std::ifstream stat_file(it->path() / "stat");
    std::string stat_text;
    std::getline(stat_file, stat_text);
    // After the name in parentheses (which may hold anything): state, ppid, pgrp.
    const std::size_t name_end = stat_text.rfind(')');
    if (name_end == std::string::npos) continue;
    std::istringstream fields(stat_text.substr(name_end + 1));
    GroupMember member;
    long parent = 0, process_group = 0;
    if (!(fields >> member.state >> parent >> process_group) || process_group != group) continue;
    std::ifstream cmdline(it->path() / "cmdline", std::ios::binary);
    for (std::string word; std::getline(cmdline, word, '\0');) member.argv.push_back(std::move(word));
    members.push_back(std::move(member));
  }
  return members;
}

std::vector<std::vector<std::string>> group_command_lines(pid_t group) {
  std::vector<std::vector<std::string>> lines;
  for (GroupMember& member : group_members(group)) {
    if (!member.argv.empty()) lines.push_back(std::move(member.argv));
  }
  return lines;
}

// Waits at most `limit` until every process of the child's group has ended.
// The child itself is not reaped, so its pid (and with it the group's number)
// stays taken until the group is killed: a helper of the child (a git under
// git) gets to finish its own clean-up, not only the child.
void wait_group_end(pid_t group, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    const std::vector<GroupMember> members = group_members(group);
    auto ended = [](const GroupMember& member) { return member.state == 'Z' || member.state == 'X'; };
    if (std::all_of(members.begin(), members.end(), ended)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The child's whole group goes: a git that started ssh or a hook takes them along.
void kill_group_and_reap(pid_t pid, int& status) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);  // in case it left its group
  wait_for(pid, status);
}

// A contained command as started: the launcher under the reaper's word, with
// the command's path found here (the reaper takes a path), and the lifeline
// and the start report on the reaper's descriptors.
struct ReaperStart {
  ProcessCommand command;
  Fd lifeline;  // the write end: its close asks the reaper to end the tree
  Fd report;    // the read end: the errno of a failed exec, or its end at a good one
  Fd lifeline_read, report_write;
};

Result<std::unique_ptr<ReaperStart>> reaper_start(const ProcessCommand& command, SpawnSetup& setup) {
  auto reaper = command.contained ? session_reaper_setup() : std::nullopt;
  if (!reaper) return std::unique_ptr<ReaperStart>();
  auto program = find_executable(command.program);
  if (!program) return fail(io_error_text(ENOENT));
  auto start = std::make_unique<ReaperStart>();
  if (int error = make_pipe(start->lifeline_read, start->lifeline); error != 0) return fail(io_error_text(error));
  if (int error = make_pipe(start->report, start->report_write); error != 0) return fail(io_error_text(error));
  // Above the reaper's descriptors, so that neither dup2 onto them clobbers the other.
  start->lifeline_read.reset(::fcntl(start->lifeline_read.get(), F_DUPFD_CLOEXEC, kReaperStartReportFd + 1));
  start->report_write.reset(::fcntl(start->report_write.get(), F_DUPFD_CLOEXEC, kReaperStartReportFd + 1));
  if (!start->lifeline_read.open() || !start->report_write.open()) return fail(io_error_text(errno));
  posix_spawn_file_actions_adddup2(&setup.actions, start->lifeline_read.get(), kReaperLifelineFd);
  posix_spawn_file_actions_adddup2(&setup.actions, start->report_write.get(), kReaperStartReportFd);
  setup.closed_from = kReaperStartReportFd + 1;
  start->command = command;
  start->command.program = reaper->launcher.string();
  start->command.args = {std::string(kSessionReaperWord), std::to_string(::getpid()), program->string()};
  start->command.args.insert(start->command.args.end(), command.args.begin(), command.args.end());
  return start;
}

// The errno of the command's failed exec, once the reaper has started it; 0 for a good start.
int reaper_start_error(ReaperStart& start) {
  start.lifeline_read.reset();
  start.report_write.reset();
  int error = 0;
  ssize_t got;
  do {
    got = ::read(start.report.get(), &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  start.report.reset();
  return got == static_cast<ssize_t>(sizeof error) ? error : 0;
}

// Asks the reaper to end its tree and waits a while for it to have done so.
void end_reaper_tree(ReaperStart& start, int pidfd) {
  start.lifeline.reset();
  if (pidfd < 0) return;
  pollfd watched{.fd = pidfd, .events = POLLIN, .revents = 0};
  while (::poll(&watched, 1, 3000) < 0 && errno == EINTR) {}
}

}  // namespace

Result<ProcessResult> run_process_keeping_tail(const ProcessCommand& command, std::size_t output_limit) {
  if (!command.working_dir.empty()) {
    struct stat folder {};
    int error = 0;
    if (::stat(command.working_dir.c_str(), &folder) != 0) {
      error = errno;
    } else if (!S_ISDIR(folder.st_mode)) {
      error = ENOTDIR;
    }
    if (error != 0) {
      return fail("cannot enter working folder " + command.working_dir.string() + ": " + io_error_text(error));
    }
  }

  Fd out_read, out_write, err_read, err_write, in_read, in_write;
  if (int error = make_pipe(err_read, err_write); error != 0) return fail(io_error_text(error));
  if (!command.discard_stdout) {
    if (int error = make_pipe(out_read, out_write); error != 0) return fail(io_error_text(error));
  }
  if (command.stdin_bytes && !command.stdin_file) {
    if (int error = make_pipe(in_read, in_write); error != 0) return fail(io_error_text(error));
  }

  SpawnSetup setup;
  if (command.stdin_file) {
    posix_spawn_file_actions_addopen(&setup.actions, 0, command.stdin_file->c_str(), O_RDONLY, 0);
  } else if (in_read.open()) {
    posix_spawn_file_actions_adddup2(&setup.actions, in_read.get(), 0);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (out_write.open()) {
    posix_spawn_file_actions_adddup2(&setup.actions, out_write.get(), 1);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&setup.actions, err_write.get(), 2);
  // The limit counts from before the child starts: a caller's clock that it moves once it sees
  // the child at work (a test's) must find the deadline already set, however long a loaded
  // machine takes between the spawn and this thread's next step.
  const bool limited = command.time_limit.has_value();
  auto now = [&] { return command.limit_clock ? command.limit_clock() : Clock::now(); };
  const Clock::time_point deadline = limited ? now() + *command.time_limit : Clock::time_point::max();
  auto reaped_start = reaper_start(command, setup);
  if (!reaped_start) return fail(reaped_start.error());
  const std::unique_ptr<ReaperStart>& reaper = *reaped_start;
  pid_t pid = -1;
  const int spawned = spawn_child(reaper ? reaper->command : command, setup, pid, Containment::contained);
  out_write.reset();
  err_write.reset();
  in_read.reset();
  if (spawned != 0) return fail(io_error_text(spawned));
  const OwnChildScope waited_for(pid);

  ProcessResult result;
  // Through syscall(): glibc 2.36 declares pidfd_open without C linkage.
  Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (reaper) {
    if (int error = reaper_start_error(*reaper); error != 0) {
      end_reaper_tree(*reaper, pidfd.get());
      int status = 0;
      kill_group_and_reap(pid, status);
      return fail(io_error_text(error));
    }
  }
  if (out_read.open()) set_nonblocking(out_read.get());
  set_nonblocking(err_read.get());
  std::string_view input;
  if (in_write.open()) {
    set_nonblocking(in_write.get());
    input = *command.stdin_bytes;
    if (input.empty()) in_write.reset();
  }

  auto timed_out = [&] { return limited && now() >= deadline; };
  auto finish_timed_out = [&]() -> Result<ProcessResult> {
    result.group_at_time_limit = group_command_lines(pid);
    ::kill(-pid, SIGTERM);
    wait_group_end(pid, kStopGrace);
    // The reaper ends what left the group too, before it is killed itself.
    if (reaper) end_reaper_tree(*reaper, pidfd.get());
    int status = 0;
    kill_group_and_reap(pid, status);
    drain(out_read, result.out, output_limit);
    drain(err_read, result.err, output_limit);
    result.ending = ProcessResult::Ending::timed_out;
    return result;
  };

  bool reaped = false;
  int status = 0;
  while (!reaped) {
    if (timed_out()) return finish_timed_out();
    pollfd fds[4];
    int count = 0;
    int out_slot = -1, err_slot = -1, in_slot = -1, pid_slot = -1;
    if (out_read.open()) fds[out_slot = count++] = {out_read.get(), POLLIN, 0};
    if (err_read.open()) fds[err_slot = count++] = {err_read.get(), POLLIN, 0};
    if (in_write.open()) fds[in_slot = count++] = {in_write.get(), POLLOUT, 0};
    if (pidfd.open()) fds[pid_slot = count++] = {pidfd.get(), POLLIN, 0};
    if (count == 0) break;  // no pidfd and every pipe closed: only the exit is left

    int wait_ms = -1;
    if (limited) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now());
      // A clock of the caller's own moves without waking the poll: look at it often.
      const std::int64_t longest = command.limit_clock ? kLimitClockLook.count() : 1 << 30;
      wait_ms = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, longest));
    }
    const int ready = ::poll(fds, static_cast<nfds_t>(count), wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      kill_group_and_reap(pid, status);
      return fail(io_error_text(error));
    }
    if (ready == 0) continue;

    if (out_slot >= 0 && fds[out_slot].revents != 0 && !read_available(out_read.get(), result.out, output_limit)) {
      out_read.reset();
    }
    if (err_slot >= 0 && fds[err_slot].revents != 0 && !read_available(err_read.get(), result.err, output_limit)) {
      err_read.reset();
    }
    if (in_slot >= 0 && fds[in_slot].revents != 0) {
      if ((fds[in_slot].revents & POLLOUT) == 0) {
        result.stdin_error = EPIPE;
        in_write.reset();
      } else {
        SigpipeGuard guard;
        const ssize_t written = ::write(in_write.get(), input.data(), input.size());
        if (written >= 0) {
          input.remove_prefix(static_cast<std::size_t>(written));
          if (input.empty()) in_write.reset();
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          if (errno == EPIPE) guard.note_raised();
          result.stdin_error = errno;
          in_write.reset();
        }
      }
    }
    if (pid_slot >= 0 && fds[pid_slot].revents != 0) {
      if (int error = wait_for(pid, status); error != 0) return fail(io_error_text(error));
      reaped = true;
    }
  }

  if (!reaped) {
    // Without a pidfd the pipes' end came first; the exit follows.
    while (true) {
      const pid_t done = ::waitpid(pid, &status, limited ? WNOHANG : 0);
      if (done == pid) break;
      if (done < 0 && errno != EINTR) return fail(io_error_text(errno));
      if (timed_out()) return finish_timed_out();
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The child is gone and everything it wrote sits in the pipes; descendants
  // that kept the pipes open are not waited for.
  drain(out_read, result.out, output_limit);
  drain(err_read, result.err, output_limit);
  if (in_write.open() && !input.empty()) result.stdin_error = EPIPE;
  fill_ending(status, result);
  return result;
}

Result<ProcessResult> run_process(const ProcessCommand& command) {
  return run_process_keeping_tail(command, std::string::npos / 2);
}

Result<std::uint32_t> spawn_detached(const ProcessCommand& command) {
  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = spawn_child(command, setup, pid, Containment::detached);
  if (spawned != 0) return fail(io_error_text(spawned));
  // Reaped by a thread of its own, so it never lingers as a zombie while we run.
  register_own_child(pid);
  std::thread([pid] {
    int status = 0;
    wait_for(pid, status);
    release_own_child(pid);
  }).detach();
  return static_cast<std::uint32_t>(pid);
}

namespace {

bool is_at_or_under(std::string_view candidate, std::string_view folder) {
  if (candidate.size() < folder.size() || candidate.compare(0, folder.size(), folder) != 0) {
    return false;
  }
  return candidate.size() == folder.size() || folder == "/" || candidate[folder.size()] == '/';
}

bool link_is_under(const fs::path& link, std::string_view folder) {
  std::error_code error;
  const fs::path target = fs::read_symlink(link, error);
  return !error && is_at_or_under(target.native(), folder);
}

bool holds_folder(const fs::path& process_dir, std::string_view folder) {
  if (link_is_under(process_dir / "cwd", folder)) return true;
  std::error_code error;
  for (fs::directory_iterator it(process_dir / "fd", error), end; !error && it != end; it.increment(error)) {
    if (link_is_under(it->path(), folder)) return true;
  }
  return false;
}

}  // namespace

std::vector<LockHolder> list_lock_holders(const fs::path& folder) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(fs::absolute(folder, error), error);
  if (error) resolved = folder;
  std::string wanted = resolved.native();
  while (wanted.size() > 1 && wanted.back() == '/') wanted.pop_back();

  std::vector<LockHolder> holders;
  for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().native();
    std::uint32_t pid = 0;
    const auto parsed = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (parsed.ec != std::errc() || parsed.ptr != name.data() + name.size()) continue;
    if (!holds_folder(it->path(), wanted)) continue;
    LockHolder holder{pid, {}};
    std::ifstream comm(it->path() / "comm");
    std::getline(comm, holder.name);
    holders.push_back(std::move(holder));
  }
  std::sort(holders.begin(), holders.end(), [](const LockHolder& a, const LockHolder& b) { return a.pid < b.pid; });
  return holders;
}

}  // namespace korvane::platform
