// Child processes started straight from an argument vector (never through a
// shell), with their output captured, and the processes that hold a folder open.
//
//   platform::ProcessCommand command{.program = "git", .args = {"status", "--porcelain"}};
//   command.working_dir = repo;
//   command.env_set = {{"LC_ALL", "C.UTF-8"}};
//   auto result = platform::run_process(command);
//   if (!result) ...                       // could not start: result.error() says why
//   else if (result->success()) use(result->out);
//
// Every child:
// - is found on PATH when `program` has no '/' (posix_spawnp); argv[0] is `program`;
// - runs in a session of its own (setsid): it has no controlling terminal, so a
//   credential or host-key prompt can never wait on the builder's terminal, and
//   it leads a process group that a time limit can kill as a whole;
// - gets the default disposition of every signal and an empty signal mask, so an
//   ignored SIGPIPE of ours never leaks into it;
// - inherits no descriptor but 0, 1 and 2 (locks and sockets of ours stay ours);
// - carries this application run's mark in its environment (platform/containment/run_marks.h),
//   which whatever it starts inherits: the run guardian ends all of them when the
//   application ends, however it ends, and the next start ends what a lost
//   guardian left;
// - has stdin from /dev/null, from a pipe carrying `stdin_bytes`, or from `stdin_file`;
// - has stdout and stderr read together with poll, so neither pipe can fill up
//   and stall it, whatever the amount of output.
// run_process blocks the calling thread until the child has ended and been reaped.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace korvane::platform {

// The clock a time limit counts on. Empty: the steady clock. A test hands in a
// clock of its own so that a limit passes after the event it waits for (the
// child started), never because a loaded machine started the child slowly.
using LimitClock = std::function<std::chrono::steady_clock::time_point()>;

struct ProcessCommand {
  std::string program;                // "git", or a path
  std::vector<std::string> args;      // argv[1...], passed exactly as given
  std::filesystem::path working_dir;  // empty: the caller's working folder
  // The inherited environment, less `env_remove`, with `env_set` added or replacing.
  std::vector<std::pair<std::string, std::string>> env_set;
  std::vector<std::string> env_remove;
  std::optional<std::string> stdin_bytes;  // none: /dev/null
  // Opened read-only as stdin in place of `stdin_bytes` (a hook gets its request from a file).
  std::optional<std::filesystem::path> stdin_file;
  bool discard_stdout = false;  // stdout to /dev/null instead of captured
  // When it passes, the child's whole process group gets SIGTERM (so a git
  // removes its lock files on the way out), and SIGKILL once the whole group
  // has ended or kStopGrace has passed; then the child is reaped; the result then says timed_out. None: wait as
  // long as it takes.
  std::optional<std::chrono::milliseconds> time_limit;
  LimitClock limit_clock;  // what `time_limit` counts on
  // Run under a session reaper of its own, as a terminal session is, for a
  // child that may start helpers (an installer, the sign-in probe, gh, a git
  // over the network): whatever it starts, also a helper that cleared the
  // run's marks and left its session, ends with it, at a time limit and with
  // the application however it ends. Plain where no reaper is set up. Its exit
  // code then stands for a signal too (128 + the signal).
  bool contained = false;
};

// How long a child stopped by its time limit has between SIGTERM and SIGKILL.
inline constexpr std::chrono::milliseconds kStopGrace{2000};

struct ProcessResult {
  enum class Ending { exited, signalled, timed_out };
  Ending ending = Ending::exited;
  int exit_code = -1;     // when exited
  int signal_number = 0;  // when signalled
  std::string out;        // raw bytes of stdout (empty when discarded)
  std::string err;        // raw bytes of stderr
  int stdin_error = 0;    // errno of a stdin write that failed (EPIPE: the child stopped reading)
  // When timed out: the command line (argv) of each process of the child's
  // group as the limit passed, so a caller can tell what hung (a git hook).
  std::vector<std::vector<std::string>> group_at_time_limit;

  bool exited() const { return ending == Ending::exited; }
  bool success() const { return exited() && exit_code == 0; }
  std::optional<int> code() const { return exited() ? std::optional<int>(exit_code) : std::nullopt; }
};

// Starts the child and waits for it. Fails only when it cannot be started or
// waited for: the text is the system's reason ("No such file or directory (os
// error 2)" for a program not on PATH, "cannot enter working folder <path>: ..."
// for a missing working folder). A non-zero exit is a result, not a failure.
Result<ProcessResult> run_process(const ProcessCommand& command);

// Starts the child as run_process does (own session, no inherited descriptors)
// with all three standard streams on /dev/null, and returns its pid without
// waiting; it is reaped in the background. Time limits and stdin are ignored.
// It carries no run mark: it is meant to outlive the application (another
// window, the builder's own terminal).
Result<std::uint32_t> spawn_detached(const ProcessCommand& command);

// A process that has a file open under a folder, or its working folder there.
struct LockHolder {
  std::uint32_t pid = 0;
  std::string name;  // /proc/<pid>/comm, may be empty
};

// Scans /proc for processes with an open descriptor or a working folder at or
// under `folder`, in increasing pid order. Processes that cannot be inspected
// (another user's) are left out; an unreadable /proc gives an empty list.
std::vector<LockHolder> list_lock_holders(const std::filesystem::path& folder);

}  // namespace korvane::platform
