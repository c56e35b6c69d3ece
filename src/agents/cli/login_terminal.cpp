// The sign-in terminal: the first terminal emulator that starts gets the window.
#include "agents/cli/login_terminal.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "agents/cli/agent_cli.h"
#include "base/error_prefixes.h"
#include "platform/exe_finder.h"
#include "platform/process.h"

namespace korvane::agent_cli {
namespace {

// $TERMINAL names one program (its text is never split into words).
std::vector<std::string> terminal_candidates() {
  std::vector<std::string> names;
  // An empty TERMINAL counts as unset. With TERMINAL=xterm the order is xterm, then
  // x-terminal-emulator; without it only the latter is tried.
  if (const char* chosen = std::getenv("TERMINAL"); chosen != nullptr && *chosen != '\0') names.emplace_back(chosen);
  names.emplace_back("x-terminal-emulator");
  return names;
}

}  // namespace

Result<void> open_claude_login_in_terminal(std::string_view project_path) {
  if (project_path.empty()) return fail("Project path is required to open Terminal at the right cwd.");
  std::error_code error;
  // The error-code overload turns a missing path or a failed lookup into false instead of an
  // exception, so both end in the same refusal.
  if (!std::filesystem::is_directory(std::filesystem::path(project_path), error))
    return fail("Failed to open a terminal: " + std::string(project_path) + " is not a folder");
  // The terminal runs the CLI that korvane itself would start.
  auto cli = resolve_claude_cli();
  // When the CLI cannot be resolved, the bare name is still handed on, so the window opens all the
  // same.
  const std::string claude = cli ? cli->program.string() : std::string("claude");
  // Holds the latest start failure only: when both candidates are found and neither starts, the
  // second error replaces the first.
  std::optional<std::string> start_error;
  for (const std::string& name : terminal_candidates()) {
    auto terminal = platform::find_executable(name);
    // A name that is not found leaves start_error unset, which later separates "none found" from
    // "found but would not start".
    if (!terminal) continue;
    // Each argument is its own element, so a CLI path containing spaces needs no quoting here.
    platform::ProcessCommand command{.program = terminal->string(), .args = {"-e", claude, "/login"}};
    command.working_dir = std::filesystem::path(project_path);
    if (auto started = platform::spawn_detached(command))
      return {};
    else
      start_error = started.error();
  }
  if (start_error) return fail("Failed to open a terminal: " + *start_error);
  return fail(error_prefix::with_prefix(error_prefix::kUnsupportedPlatform,
                                        "no terminal emulator was found (set TERMINAL, or install one that provides "
                                        "x-terminal-emulator). Run `claude /login` in a terminal in " +
                                            std::string(project_path) + " to sign in."));
}

}  // namespace korvane::agent_cli
