// A pseudo-terminal with one child program on its slave side: the child leads
// a new session with the terminal as its controlling terminal, and the master
// side is what korvane writes input to and reads output from. The child's whole
// process tree is held by a ProcessTree (pidfd, session id, optional cgroup).
// Writes, reads, waits and signals may come from different threads. The child
// is reaped only by reap() or when the last holder of the tree lets it go;
// until then its pid cannot be reused, and after it no signal is sent.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "base/result.h"
#include "platform/containment/process_tree.h"
#include "platform/containment/session_containment.h"

namespace korvane::platform {

struct PtyCommand {
  std::string program;                // found on PATH when it has no '/'
  std::vector<std::string> args;      // argv[1...]
  std::filesystem::path working_dir;  // empty: the caller's working folder
  std::vector<std::pair<std::string, std::string>> env_set;
  std::uint16_t rows = 24;
  std::uint16_t columns = 80;
  // Agents run below normal priority (nice 10), set in the child before exec.
  bool below_normal_priority = false;
  // Put the tree into a session cgroup of its own where one can be made.
  bool contain_in_cgroup = true;
  // What the session runs for, kept in its record so that the next start can
  // name what a crash ended.
  std::optional<SessionOwner> owner;
  // The session's mark (a lower-case ULID, the caller's session id); empty or
  // of another form: a fresh one.
  std::string session_mark;
};

// What one wait on the terminal brought.
struct PtyRead {
  enum class Kind {
    data,           // `size` bytes were read
    closed,         // every slave descriptor is closed (EOF or EIO): the end of the stream
    leader_exited,  // the child itself has ended (asked for with `watch_leader`)
    timed_out,      // nothing within the limit
  };
  Kind kind = Kind::timed_out;
  std::size_t size = 0;
};

// Whether an error of PosixPty::spawn came before any child existed (the
// terminal pair could not be opened or prepared).
bool failed_to_open_terminal(std::string_view spawn_error);

class PosixPty {
 public:
  // Opens a terminal pair and starts the child on its slave side. Exec failures
  // come back as "Failed to start <program>: <cause>".
  static Result<std::unique_ptr<PosixPty>> spawn(const PtyCommand& command);

  // Kills what is left of the child's tree and closes the master.
  ~PosixPty();
  PosixPty(const PosixPty&) = delete;
  PosixPty& operator=(const PosixPty&) = delete;

  pid_t pid() const { return tree_->leader(); }
  const std::shared_ptr<ProcessTree>& tree() const { return tree_; }

  // Writes every byte to the terminal's input, waiting at most a few seconds
  // for room when the program does not read.
  Result<void> write(std::string_view bytes);
  // Waits until the terminal has passed on everything written (tcdrain).
  Result<void> flush();
  // Sets the terminal's size, pixel width and height 0; the program gets SIGWINCH.
  Result<void> resize(std::uint16_t rows, std::uint16_t columns);

  // Waits at most `limit` (none: as long as it takes) for output, and with
  // `watch_leader` for the child's end as well, which is reported first.
  Result<PtyRead> read_output(char* buffer, std::size_t capacity, std::optional<std::chrono::milliseconds> limit,
                              bool watch_leader);

  // Reads what the terminal has, waiting at most `limit` for the first byte;
  // empty when nothing came in time or the child side closed.
  Result<std::string> read_some(std::chrono::milliseconds limit);

  // Waits at most `limit` for the child to end; its exit code (128 + signal when
  // killed), none when it is still running. Does not reap.
  Result<std::optional<int>> wait_exit(std::chrono::milliseconds limit);

  // SIGKILL to the child's process group.
  void kill();

  // What Ctrl-C does: SIGINT to the child's process group and to the
  // terminal's foreground job (a shell runs its jobs in groups of their own).
  void interrupt();

  // The request to end: SIGTERM to the child's process group.
  void terminate();

  // Kills the whole tree: the child, every job of its session and their descendants.
  void kill_session();

 private:
  PosixPty(int master, std::shared_ptr<ProcessTree> tree) : master_(master), tree_(std::move(tree)) {}

  int master_;
  std::shared_ptr<ProcessTree> tree_;
};

}  // namespace korvane::platform
