// The POSIX pseudo-terminal: posix_openpt on the master side, the child started
// with fork and exec on the slave side in a session of its own.
#include "platform/pty_posix.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "base/ids.h"
#include "base/io_error.h"
#include "platform/exe_finder.h"
#include "platform/containment/run_marks.h"
#include "platform/containment/session_containment.h"
#include "platform/containment/session_reaper.h"

extern char** environ;

namespace korvane::platform {
namespace {

using namespace std::chrono_literals;

// How long a write waits for room in a terminal whose program reads nothing.
constexpr auto kWriteLimit = 5s;
// Below normal: at least this nice value, and never a higher priority than the
// application's own (an application already niced past it keeps its agents there).
constexpr int kBelowNormalNice = 10;

std::string os_error(std::string_view what) { return std::string(what) + ": " + io_error_text(errno); }

// The environment as the child will see it, built before fork: after fork only
// async-signal-safe calls are made. A desktop-started program often has no
// TERM; the front end is an xterm.
// Every process of the session carries the run's and the session's mark, in
// place of any it inherited.
std::vector<std::string> child_environment(const PtyCommand& command, const std::string& session_mark) {
  std::vector<std::string> entries;
  bool has_term = false;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    auto name = text.substr(0, text.find('='));
    if (name == kRunMarkVariable || name == kSessionMarkVariable) continue;
    bool replaced = false;
    for (const auto& [key, value] : command.env_set) replaced = replaced || key == name;
    if (replaced) continue;
    has_term = has_term || name == "TERM";
    entries.emplace_back(text);
  }
  for (const auto& [key, value] : command.env_set) {
    if (key == kRunMarkVariable || key == kSessionMarkVariable) continue;
    has_term = has_term || key == "TERM";
    entries.push_back(key + "=" + value);
  }
  if (!has_term) entries.emplace_back("TERM=xterm-256color");
  entries.push_back(std::string(kRunMarkVariable) + "=" + own_run_mark());
  entries.push_back(std::string(kSessionMarkVariable) + "=" + session_mark);
  return entries;
}

[[noreturn]] void child_fail(int report_fd) {
  int error = errno;
  (void)!::write(report_fd, &error, sizeof error);
  _exit(127);
}

// The line the parent's standard error gets when the priority cannot be
// lowered, written with async-signal-safe calls only.
void report_priority_failure() {
  char line[128] = "[set_below_normal_priority] setpriority failed for pid=";
  std::size_t length = std::strlen(line);
  char digits[16];
  int count = 0;
  for (unsigned pid = static_cast<unsigned>(::getpid()); pid > 0 || count == 0; pid /= 10)
    digits[count++] = static_cast<char>('0' + pid % 10);
  while (count > 0) line[length++] = digits[--count];
  const char tail[] = "; leaving at default priority\n";
  std::memcpy(line + length, tail, sizeof tail - 1);
  length += sizeof tail - 1;
  (void)!::write(2, line, length);
}

bool wait_writable(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd watched{.fd = fd, .events = POLLOUT, .revents = 0};
    int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

constexpr std::string_view kOpenFailure = "Failed to open a pseudo-terminal";
constexpr std::string_view kPrepareFailure = "Failed to prepare the pseudo-terminal";

}  // namespace

bool failed_to_open_terminal(std::string_view spawn_error) {
  return spawn_error.starts_with(kOpenFailure) || spawn_error.starts_with(kPrepareFailure);
}

Result<std::unique_ptr<PosixPty>> PosixPty::spawn(const PtyCommand& command) {
  // Non-blocking: reads never hang past a poll, writes wait with a limit.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master < 0) return fail(os_error(kOpenFailure));
  char slave_name[128];
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, slave_name, sizeof slave_name) != 0) {
    auto error = os_error(kPrepareFailure);
    ::close(master);
    return fail(error);
  }
  winsize size{};
  size.ws_row = command.rows;
  size.ws_col = command.columns;
  (void)::ioctl(master, TIOCSWINSZ, &size);

  // Under the reaper the command is its child, started by path: found here on
  // our own PATH, as a direct start would.
  const auto reaper = session_reaper_setup();
  std::vector<std::string> args;
  if (reaper) {
    std::string resolved = command.program;
    if (command.program.find('/') == std::string::npos)
      if (auto found = find_executable(command.program)) resolved = found->string();
    args = {reaper->launcher.string(), std::string(kSessionReaperWord), std::to_string(::getpid()), resolved};
  } else {
    args = {command.program};
  }
  args.insert(args.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // One name for the session: its mark, and its cgroup's name.
  const std::string session_mark = is_session_mark(command.session_mark) ? command.session_mark : new_ulid_lower();
  auto environment = child_environment(command, session_mark);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string working_dir = command.working_dir.string();
  const bool lower_priority = command.below_normal_priority;

  // The child joins its cgroup itself before exec, so nothing it starts is outside.
  std::optional<std::filesystem::path> cgroup;
  int cgroup_procs = -1;
  if (command.contain_in_cgroup) {
    cgroup = make_session_cgroup("korvane-session-" + session_mark);
    if (cgroup) cgroup_procs = ::open((*cgroup / "cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC);
  }

  int report[2];
  int lifeline[2] = {-1, -1};
  const bool report_open = ::pipe2(report, O_CLOEXEC) == 0;
  if (!report_open || (reaper && ::pipe2(lifeline, O_CLOEXEC) != 0)) {
    auto error = os_error("Failed to create a pipe");
    ::close(master);
    if (report_open) {
      ::close(report[0]);
      ::close(report[1]);
    }
    if (cgroup_procs >= 0) ::close(cgroup_procs);
    if (cgroup) ::rmdir(cgroup->c_str());
    return fail(error);
  }
  const char* const exec_path = reaper ? args.front().c_str() : nullptr;
  pid_t pid = ::fork();
  if (pid < 0) {
    auto error = os_error("Failed to fork");
    ::close(master);
    ::close(report[0]);
    ::close(report[1]);
    if (reaper) {
      ::close(lifeline[0]);
      ::close(lifeline[1]);
    }
    if (cgroup_procs >= 0) ::close(cgroup_procs);
    if (cgroup) ::rmdir(cgroup->c_str());
    return fail(error);
  }
  if (pid == 0) {
    if (cgroup_procs >= 0) (void)!::write(cgroup_procs, "0", 1);
    // While fd 2 is still the application's, so a failure line reaches its log.
    if (lower_priority && ::getpriority(PRIO_PROCESS, 0) < kBelowNormalNice &&
        ::setpriority(PRIO_PROCESS, 0, kBelowNormalNice) != 0)
      report_priority_failure();
    // The new session has no terminal; opening the slave makes it the controlling one.
    if (::setsid() < 0) child_fail(report[1]);
    int slave = ::open(slave_name, O_RDWR);
    if (slave < 0) child_fail(report[1]);
    if (::ioctl(slave, TIOCSCTTY, 0) != 0) child_fail(report[1]);
    // Out of the way of 0 to 4 first, so no dup2 below closes one still needed.
    int report_fd = ::fcntl(report[1], F_DUPFD_CLOEXEC, 10);
    int lifeline_fd = reaper ? ::fcntl(lifeline[0], F_DUPFD_CLOEXEC, 10) : -1;
    if (report_fd < 0 || (reaper && lifeline_fd < 0)) child_fail(report[1]);
    if (::dup2(slave, 0) < 0 || ::dup2(slave, 1) < 0 || ::dup2(slave, 2) < 0) child_fail(report_fd);
    if (slave > 2) ::close(slave);
    if (reaper) {
      if (::dup2(lifeline_fd, kReaperLifelineFd) < 0 || ::dup2(report_fd, kReaperStartReportFd) < 0)
        child_fail(report_fd);
      report_fd = kReaperStartReportFd;
    }
    // Ignored dispositions (SIGPIPE above all) would survive exec.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) ::signal(signal_number, SIG_DFL);
    if (!working_dir.empty() && ::chdir(working_dir.c_str()) != 0) child_fail(report_fd);
    // Not every descriptor of ours is close-on-exec (listener sockets, locks);
    // the report pipe must stay open until exec, so mark rather than close.
    // The reaper keeps its lifeline and its report open beyond its exec.
    ::close_range(reaper ? kReaperStartReportFd + 1 : 3, ~0U, CLOSE_RANGE_CLOEXEC);
    if (reaper)
      ::execve(exec_path, argv.data(), envp.data());
    else
      ::execvpe(argv[0], argv.data(), envp.data());
    child_fail(report_fd);
  }
  ::close(report[1]);
  ProcessTree::ReaperLink link;
  link.mark = session_mark;
  if (reaper) {
    ::close(lifeline[0]);
    link.lifeline = lifeline[1];
    // Before the start is confirmed: a crash from here on leaves a record.
    if (reaper->records)
      if (auto record = record_of_own_session(pid, cgroup, session_mark, command.owner))
        if (auto written = write_reaper_record(*reaper->records, *record)) link.record = *written;
  }
  if (cgroup_procs >= 0) ::close(cgroup_procs);
  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  auto tree = ProcessTree::adopt(pid, std::move(cgroup), std::move(link));
  if (!tree) {
    // Without a pidfd nobody could follow the child: end it now.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    ::close(master);
    return fail(tree.error());
  }
  std::shared_ptr<ProcessTree> shared_tree = std::move(*tree);
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    (void)shared_tree->reap();
    ::close(master);
    return fail("Failed to start " + command.program + ": " + io_error_text(child_error));
  }
  return std::unique_ptr<PosixPty>(new PosixPty(master, std::move(shared_tree)));
}

PosixPty::~PosixPty() {
  tree_->kill_tree();
  ::close(master_);
}

Result<void> PosixPty::write(std::string_view bytes) {
  const auto deadline = std::chrono::steady_clock::now() + kWriteLimit;
  while (!bytes.empty()) {
    ssize_t written = ::write(master_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        if (!wait_writable(master_, deadline)) return fail("the terminal does not take input");
        continue;
      }
      return fail(io_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

Result<void> PosixPty::flush() {
  if (::tcdrain(master_) != 0 && errno != EINTR) return fail(io_error_text(errno));
  return {};
}

Result<void> PosixPty::resize(std::uint16_t rows, std::uint16_t columns) {
  winsize size{};
  size.ws_row = rows;
  size.ws_col = columns;
  if (::ioctl(master_, TIOCSWINSZ, &size) != 0) return fail(io_error_text(errno));
  return {};
}

Result<PtyRead> PosixPty::read_output(char* buffer, std::size_t capacity,
                                      std::optional<std::chrono::milliseconds> limit, bool watch_leader) {
  const auto deadline =
      limit ? std::chrono::steady_clock::now() + *limit : std::chrono::steady_clock::time_point::max();
  for (;;) {
    pollfd watched[2] = {{.fd = master_, .events = POLLIN, .revents = 0},
                         {.fd = tree_->pidfd(), .events = POLLIN, .revents = 0}};
    int timeout = -1;
    if (limit) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
    }
    int ready = ::poll(watched, watch_leader ? 2 : 1, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return fail(io_error_text(errno));
    }
    if (ready == 0) return PtyRead{PtyRead::Kind::timed_out, 0};
    if (watch_leader && (watched[1].revents & POLLIN)) return PtyRead{PtyRead::Kind::leader_exited, 0};
    ssize_t got = ::read(master_, buffer, capacity);
    if (got > 0) return PtyRead{PtyRead::Kind::data, static_cast<std::size_t>(got)};
    if (got == 0) return PtyRead{PtyRead::Kind::closed, 0};
    if (errno == EINTR || errno == EAGAIN) continue;
    // Linux answers EIO once the last slave descriptor has closed: the end, not a fault.
    if (errno == EIO) return PtyRead{PtyRead::Kind::closed, 0};
    return fail(io_error_text(errno));
  }
}

Result<std::string> PosixPty::read_some(std::chrono::milliseconds limit) {
  char buffer[4096];
  auto got = KORVANE_TRY(read_output(buffer, sizeof buffer, limit, false));
  return std::string(buffer, got.kind == PtyRead::Kind::data ? got.size : 0);
}

Result<std::optional<int>> PosixPty::wait_exit(std::chrono::milliseconds limit) {
  if (!tree_->wait_leader_exit(limit)) return std::optional<int>();
  return tree_->leader_exit_code();
}

void PosixPty::kill() { tree_->signal_group(SIGKILL); }

void PosixPty::interrupt() {
  tree_->signal_group(SIGINT);
  pid_t foreground = ::tcgetpgrp(master_);
  if (foreground > 0 && foreground != pid()) tree_->signal_group(SIGINT, foreground);
}

void PosixPty::terminate() { tree_->signal_group(SIGTERM); }

void PosixPty::kill_session() { tree_->kill_tree(); }

}  // namespace korvane::platform
