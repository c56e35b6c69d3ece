// A pseudo-terminal with one child program on its slave side: the child leads
// a new session with the terminal as its controlling terminal, and the master
// side is what korvane writes input to and reads output from. Writes, reads,
// waits and signals may come from different threads; once the child has been
// reaped no signal is sent, so a reused pid is never hit.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "base/result.h"

namespace korvane::platform {

struct PtyCommand {
  std::string program;                // found on PATH when it has no '/'
  std::vector<std::string> args;      // argv[1...]
  std::filesystem::path working_dir;  // empty: the caller's working folder
  std::vector<std::pair<std::string, std::string>> env_set;
  std::uint16_t rows = 24;
  std::uint16_t columns = 80;
};

class PosixPty {
 public:
  // Opens a terminal pair and starts the child on its slave side.
  static Result<std::unique_ptr<PosixPty>> spawn(const PtyCommand& command);

  // Ends the child (SIGKILL to its group when still running) and closes the master.
  ~PosixPty();
  PosixPty(const PosixPty&) = delete;
  PosixPty& operator=(const PosixPty&) = delete;

  pid_t pid() const { return pid_; }

  // Writes every byte to the terminal's input.
  Result<void> write(std::string_view bytes);
  // Waits until the terminal has passed on everything written (tcdrain).
  Result<void> flush();

  // Reads what the terminal has, waiting at most `limit` for the first byte;
  // empty when nothing came in time or the child side closed.
  Result<std::string> read_some(std::chrono::milliseconds limit);

  // Waits at most `limit` for the child to end; its exit code (128 + signal when
  // killed), none when it is still running.
  Result<std::optional<int>> wait_exit(std::chrono::milliseconds limit);

  // SIGKILL to the child's process group.
  void kill();

  // What Ctrl-C does: SIGINT to the child's process group and to the
  // terminal's foreground job (a shell runs its jobs in groups of their own).
  void interrupt();

  // SIGKILL to every process of the child's session: its group, the
  // terminal's foreground job and the other jobs a shell started.
  void kill_session();

 private:
  PosixPty(int master, pid_t pid) : master_(master), pid_(pid) {}
  // waitpid without waiting, under the lock; the exit code once reaped.
  Result<std::optional<int>> try_reap();
  void signal_groups(int signal_number, bool whole_session);

  int master_;
  pid_t pid_;
  std::mutex exit_mutex_;  // guards exit_code_ and every signal sent
  std::optional<int> exit_code_;
};

}  // namespace korvane::platform
