// The trackers' CLIs are resolved to a path first and run through the one
// process runner, whose time limit kills the child's process group.
#include "mcp/external_issue/cli_runner.h"

#include <cerrno>
#include <exception>

#include "base/io_error.h"
#include "base/utf8.h"
#include "platform/exe_finder.h"
#include "platform/process.h"
#include "base/asio.h"
#include "store/state/async_runtime.h"

namespace korvane::mcp {
namespace {

std::string quoted(const std::string& program) { return "`" + program + "`"; }

// Used both for a program that was not found and for one that could not be started, so the two
// differ only in the reason.
std::string not_started(const std::string& program, const std::string& reason) {
  return quoted(program) + " not found or failed to execute: " + reason;
}

}  // namespace

Result<std::string> run_cli_blocking(const std::string& program, const std::vector<std::string>& args,
                                     std::chrono::milliseconds limit) {
  // A program that cannot be found is reported with the system's ENOENT text, and no process is
  // started. Later messages use the name the caller gave, not the resolved path.
  auto path = platform::find_executable(program);
  if (!path) return fail(not_started(program, io_error_text(ENOENT)));
  platform::ProcessCommand command{.program = path->string(), .args = args};
  command.time_limit = limit;
  auto result = platform::run_process(command);
  if (!result) return fail(not_started(program, result.error()));
  // How the process ended is settled before its exit code is looked at; only a normal exit gets
  // past the switch.
  switch (result->ending) {
    case platform::ProcessResult::Ending::timed_out:
      // The cast cuts off fractions of a second: a limit of 1500 ms is reported as 1 second.
      return fail(quoted(program) + " timed out after " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " seconds");
    case platform::ProcessResult::Ending::signalled:
      // Follows the shell's convention, so a child killed by SIGKILL, signal 9, is reported as
      // exit 137.
      return fail(quoted(program) + " failed (exit " + std::to_string(128 + result->signal_number) +
                  "): " + sanitize_utf8(result->err));
    case platform::ProcessResult::Ending::exited: break;
  }
  // With a nonzero exit code the standard output is dropped and the message carries only the
  // standard error.
  if (result->exit_code != 0) {
    return fail(quoted(program) + " failed (exit " + std::to_string(result->exit_code) +
                "): " + sanitize_utf8(result->err));
  }
  return sanitize_utf8(result->out);
}

void run_cli_with_timeout(AsyncRuntime& runtime, std::string program, std::vector<std::string> args,
                          std::chrono::milliseconds limit, CliDone done) {
  // The closure owns all it needs, because this function returns before the work runs. It is
  // mutable because calling `done` is a non-const operation.
  boost::asio::post(runtime.blocking_pool(),
                    [program = std::move(program), args = std::move(args), limit, done = std::move(done)]() mutable {
                      Result<std::string> outcome;
                      // An exception becomes an ordinary failure, so `done` still gets its answer.
                      // The call to `done` stands outside the try, so a throw from it cannot lead
                      // to a second answer.
                      try {
                        outcome = run_cli_blocking(program, args, limit);
                      } catch (const std::exception& error) {
                        outcome = fail(std::string("Task join error: ") + error.what());
                      }
                      done(std::move(outcome));
                    });
}

}  // namespace korvane::mcp
