// The blocking program runner of the MCP tool code: one program, its
// arguments, no shell, no console, the caller's working folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/process.h"

namespace korvane::commands::tasks {

// Runs the program (found on PATH when it has no '/') and waits for it; its
// exit status and captured stdout and stderr, or the error of starting it.
// Callers that must not wait forever put their own limit around it.
Result<platform::ProcessResult> run_program_blocking(std::string_view program, const std::vector<std::string>& args);

}  // namespace korvane::commands::tasks
