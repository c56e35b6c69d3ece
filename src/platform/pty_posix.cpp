// The POSIX pseudo-terminal: posix_openpt on the master side, the child started
// with fork and exec on the slave side in a session of its own.
#include "platform/pty_posix.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "base/io_error.h"

extern char** environ;

namespace korvane::platform {
namespace {

std::string os_error(std::string_view what) {
  return std::string(what) + ": " + io_error_text(errno);
}

// The environment as the child will see it, built before fork: after fork only
// async-signal-safe calls are made.
std::vector<std::string> child_environment(const PtyCommand& command) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    auto name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const auto& [key, value] : command.env_set) replaced = replaced || key == name;
    if (!replaced) entries.emplace_back(text);
  }
  for (const auto& [key, value] : command.env_set) entries.push_back(key + "=" + value);
  return entries;
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

[[noreturn]] void child_fail(int report_fd) {
  int error = errno;
  (void)!::write(report_fd, &error, sizeof error);
  _exit(127);
}

}  // namespace

Result<std::unique_ptr<PosixPty>> PosixPty::spawn(const PtyCommand& command) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return fail(os_error("Failed to open a pseudo-terminal"));
  char slave_name[128];
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::ptsname_r(master, slave_name, sizeof slave_name) != 0) {
    auto error = os_error("Failed to prepare the pseudo-terminal");
    ::close(master);
    return fail(error);
  }
  winsize size{};
  size.ws_row = command.rows;
  size.ws_col = command.columns;
  (void)::ioctl(master, TIOCSWINSZ, &size);

  std::vector<std::string> args{command.program};
  args.insert(args.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  auto environment = child_environment(command);
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string working_dir = command.working_dir.string();

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    auto error = os_error("Failed to create a pipe");
    ::close(master);
    return fail(error);
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    auto error = os_error("Failed to fork");
    ::close(master);
    ::close(report[0]);
    ::close(report[1]);
    return fail(error);
  }
  if (pid == 0) {
    // The new session has no terminal; opening the slave makes it the controlling one.
    if (::setsid() < 0) child_fail(report[1]);
    int slave = ::open(slave_name, O_RDWR);
    if (slave < 0) child_fail(report[1]);
    if (::ioctl(slave, TIOCSCTTY, 0) != 0) child_fail(report[1]);
    if (::dup2(slave, 0) < 0 || ::dup2(slave, 1) < 0 || ::dup2(slave, 2) < 0)
      child_fail(report[1]);
    if (slave > 2) ::close(slave);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
      ::signal(signal_number, SIG_DFL);
    if (!working_dir.empty() && ::chdir(working_dir.c_str()) != 0) child_fail(report[1]);
    // Descriptors 3 and up stay ours; the report pipe closes itself on exec.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != report[1]) ::close(fd);
    ::execvpe(argv[0], argv.data(), envp.data());
    child_fail(report[1]);
  }
  ::close(report[1]);
  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(master);
    return fail("Failed to start " + command.program + ": " + io_error_text(child_error));
  }
  return std::unique_ptr<PosixPty>(new PosixPty(master, pid));
}

PosixPty::~PosixPty() {
  bool running;
  {
    std::lock_guard held(exit_mutex_);
    running = !exit_code_;
    if (running) ::kill(-pid_, SIGKILL);
  }
  if (running) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(master_);
}

Result<void> PosixPty::write(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(master_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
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

Result<std::string> PosixPty::read_some(std::chrono::milliseconds limit) {
  pollfd watched{.fd = master_, .events = POLLIN, .revents = 0};
  int ready;
  do {
    ready = ::poll(&watched, 1, static_cast<int>(limit.count()));
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return fail(io_error_text(errno));
  if (ready == 0) return std::string();
  char buffer[4096];
  ssize_t got;
  do {
    got = ::read(master_, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  // EIO: every slave descriptor is closed, the child side is gone.
  if (got < 0) return errno == EIO ? Result<std::string>(std::string()) : fail(io_error_text(errno));
  return std::string(buffer, static_cast<std::size_t>(got));
}

Result<std::optional<int>> PosixPty::try_reap() {
  std::lock_guard held(exit_mutex_);
  if (exit_code_) return exit_code_;
  int status = 0;
  pid_t ended;
  do {
    ended = ::waitpid(pid_, &status, WNOHANG);
  } while (ended < 0 && errno == EINTR);
  if (ended == pid_) {
    exit_code_ = exit_code_of(status);
    return exit_code_;
  }
  if (ended < 0) return fail(io_error_text(errno));
  return std::optional<int>();
}

Result<std::optional<int>> PosixPty::wait_exit(std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto reaped = KORVANE_TRY(try_reap());
    if (reaped) return reaped;
    if (std::chrono::steady_clock::now() >= deadline) return std::optional<int>();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void PosixPty::kill() {
  std::lock_guard held(exit_mutex_);
  if (!exit_code_) ::kill(-pid_, SIGKILL);
}

void PosixPty::interrupt() { signal_groups(SIGINT, false); }

void PosixPty::kill_session() { signal_groups(SIGKILL, true); }

void PosixPty::signal_groups(int signal_number, bool whole_session) {
  std::lock_guard held(exit_mutex_);
  if (exit_code_) return;
  ::kill(-pid_, signal_number);
  pid_t foreground = ::tcgetpgrp(master_);
  if (foreground > 0 && foreground != pid_) ::kill(-foreground, signal_number);
  if (!whole_session) return;
  // Background jobs of a shell sit in groups of their own inside its session.
  DIR* proc = ::opendir("/proc");
  if (!proc) return;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == pid_) continue;
    if (::getsid(static_cast<pid_t>(pid)) == pid_) ::kill(static_cast<pid_t>(pid), signal_number);
  }
  ::closedir(proc);
}

}  // namespace korvane::platform
