// The agent CLI `claude` as korvane starts it: found on PATH by its absolute
// path, asked for its version, and refused when that version is too old.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace korvane::agent_cli {

inline constexpr std::string_view kClaudeCliNotFound =
    "Claude Code CLI not found. Install it with: npm install -g @anthropic-ai/claude-code";
inline constexpr std::string_view kMinimumClaudeVersion = "2.1.98";

// What to start for `claude`: its absolute path, and the arguments that come
// before korvane's own (none on POSIX, where an npm shim is a script with a
// shebang that runs by itself).
struct ResolvedCli {
  std::filesystem::path program;
  std::vector<std::string> leading_args;
};

// The first `claude` that is a regular executable file in the folders added
// with add_cli_search_folder (newest first), then along PATH; empty and
// relative PATH entries are skipped, since the agent runs in a worktree.
// Error: kClaudeCliNotFound.
Result<ResolvedCli> resolve_claude_cli();

// Adds an absolute folder that the lookup searches before PATH, so that a CLI
// installed while korvane runs is found without a restart. The folder list is
// this process's own: PATH itself is never changed (setenv is not safe while
// other threads run). False when the folder is there already, is not
// absolute or does not exist.
bool add_cli_search_folder(const std::filesystem::path& folder);

// The added folders, newest first.
std::vector<std::filesystem::path> cli_search_folders();

// The first line of `<program> --version`, trimmed, invalid UTF-8 replaced;
// none when the CLI cannot be run, fails or prints nothing.
std::optional<std::string> get_engine_version(const std::filesystem::path& program);

// get_engine_version of the `claude` resolve_claude_cli finds; none without one.
std::optional<std::string> installed_cli_version();

using CliVersion = std::array<std::uint64_t, 3>;

// "2.1.98 (Claude Code)" -> {2, 1, 98}: the first word split at "." into at
// least three pieces (more are ignored), each read by its leading ASCII digits
// (a suffix such as "-beta" is ignored); none when a piece has no digits or
// its number does not fit 64 bits.
std::optional<CliVersion> parse_cli_version(std::string_view text);

// Refuses only a version whose first word reads as major.minor.patch and is
// lower than kMinimumClaudeVersion: "Claude Code <version> is too old for
// korvane, which needs version 2.1.98 or newer. Update Claude Code by running
// `claude update` in your terminal, then re-check." A missing or unreadable
// version passes.
Result<void> claude_cli_meets_minimum(const std::optional<std::string>& version);

}  // namespace korvane::agent_cli
