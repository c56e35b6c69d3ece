// run_cli_with_timeout: an outside command-line tool run for an agent, found on
// PATH, without a shell, with stdin empty and its output captured; at the time
// limit its whole process group is killed, so a hung tool never keeps a
// blocking-pool thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"

namespace korvane {
class AsyncRuntime;
}

namespace korvane::mcp {

using CliDone = std::move_only_function<void(Result<std::string>)>;

// Runs on the runtime's blocking pool and answers `done` there: the tool's
// standard output (invalid UTF-8 replaced), or why it gave none:
// "`{program}` failed (exit {code}): {stderr}" (a signal death counts as
// 128 + its number), "`{program}` not found or failed to execute: {reason}",
// "`{program}` timed out after {seconds} seconds", "Task join error: {reason}".
void run_cli_with_timeout(AsyncRuntime& runtime, std::string program, std::vector<std::string> args,
                          std::chrono::milliseconds limit, CliDone done);

// The same on the calling thread.
Result<std::string> run_cli_blocking(const std::string& program, const std::vector<std::string>& args,
                                     std::chrono::milliseconds limit);

}  // namespace korvane::mcp
