// Opening a terminal window in which the builder signs in to the agent CLI.
#pragma once

#include <string_view>

#include "base/result.h"

namespace korvane::agent_cli {

// Starts the builder's terminal emulator ($TERMINAL, else x-terminal-emulator)
// in the project folder running `claude /login`, from an argument vector (no
// shell line is built), and does not wait for it. Errors: "Project path is
// required to open Terminal at the right cwd.", "Failed to open a terminal: …"
// when the folder is missing or a terminal was found but would not start, and a message beginning
// "UNSUPPORTED_PLATFORM" when none is found.
Result<void> open_claude_login_in_terminal(std::string_view project_path);

}  // namespace korvane::agent_cli
