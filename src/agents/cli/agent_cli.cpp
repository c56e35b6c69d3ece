// Finding the agent CLI and checking its version.
#include "agents/cli/agent_cli.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <mutex>
#include <system_error>

#include "base/utf8.h"

#include "platform/exe_finder.h"
#include "platform/process.h"

namespace korvane::agent_cli {
namespace {

// A CLI that hangs on --version must not hold up a spawn for ever.
constexpr std::chrono::seconds kVersionLimit{30};

// The folder list together with the mutex that guards it; adding a folder and reading the list
// both take the lock.
struct SearchFolders {
  std::mutex mutex;
  std::vector<std::filesystem::path> folders;  // newest first
};

SearchFolders& search_folders() {
  static SearchFolders held;
  return held;
}

}  // namespace

bool add_cli_search_folder(const std::filesystem::path& folder) {
  std::error_code error;
  // Passing an error_code makes a failed look at the folder count as "not a directory" instead of
  // throwing.
  if (!folder.is_absolute() || !std::filesystem::is_directory(folder, error)) return false;
  SearchFolders& held = search_folders();
  std::lock_guard lock(held.mutex);
  // The search for a duplicate and the insertion share one lock, so two threads adding the same
  // folder cannot both insert it.
  if (std::find(held.folders.begin(), held.folders.end(), folder) != held.folders.end()) return false;
  held.folders.insert(held.folders.begin(), folder);
  return true;
}

std::vector<std::filesystem::path> cli_search_folders() {
  SearchFolders& held = search_folders();
  std::lock_guard lock(held.mutex);
  // The copy is made while the lock is held, so resolve_claude_cli can test files on disk without
  // blocking other threads.
  return held.folders;
}

Result<ResolvedCli> resolve_claude_cli() {
  for (const auto& folder : cli_search_folders()) {
    if (platform::is_executable_file(folder / "claude")) return ResolvedCli{folder / "claude", {}};
  }
  auto found = platform::find_absolute_executable("claude");
  if (!found) return fail(std::string(kClaudeCliNotFound));
  return ResolvedCli{std::move(*found), {}};
}

std::optional<std::string> get_engine_version(const std::filesystem::path& program) {
  platform::ProcessCommand command{.program = program.string(), .args = {"--version"}};
  command.time_limit = kVersionLimit;
  auto ran = platform::run_process(command);
  if (!ran || !ran->success()) return std::nullopt;
  const std::string_view out = ran->out;
  const std::string_view line = trim_white_space(out.substr(0, out.find('\n')));
  if (line.empty()) return std::nullopt;
  return sanitize_utf8(line);
}

std::optional<std::string> installed_cli_version() {
  auto cli = resolve_claude_cli();
  if (!cli) return std::nullopt;
  return get_engine_version(cli->program);
}

std::optional<CliVersion> parse_cli_version(std::string_view text) {
  text = trim_white_space(text);
  std::string_view word = text.substr(0, text.find_first_of(" \t\r\n\v\f"));
  CliVersion numbers{};
  for (std::size_t index = 0; index < numbers.size(); ++index) {
    const auto dot = word.find('.');
    if (index + 1 < numbers.size() && dot == std::string_view::npos) return std::nullopt;
    // With no dot left the piece is the whole rest of the word, which the check above allows only
    // for the third number.
    const std::string_view piece = word.substr(0, dot);
    std::size_t digits = 0;
    while (digits < piece.size() && piece[digits] >= '0' && piece[digits] <= '9') ++digits;
    if (digits == 0) return std::nullopt;
    // Only the leading digits are handed over, so "98-beta" reads as 98 and the one error left is
    // a number too large for 64 bits.
    auto [end, error] = std::from_chars(piece.data(), piece.data() + digits, numbers[index]);
    if (error != std::errc()) return std::nullopt;
    word = dot == std::string_view::npos ? std::string_view() : word.substr(dot + 1);
  }
  return numbers;
}

Result<void> claude_cli_meets_minimum(const std::optional<std::string>& version) {
  if (!version) return {};
  const std::string_view text = trim_white_space(*version);
  // The first word is kept as text because the refusal quotes it as the CLI printed it, suffix
  // included.
  const std::string_view word = text.substr(0, text.find_first_of(" \t"));
  const auto found = parse_cli_version(word);
  const auto minimum = parse_cli_version(kMinimumClaudeVersion);
  // The comparison runs number by number from the left, and a suffix plays no part: "2.1.98-beta"
  // equals the minimum and passes, while "2.1.97" is refused.
  if (!found || !minimum || *found >= *minimum) return {};
  return fail("Claude Code " + std::string(word) + " is too old for korvane, which needs version " +
              std::string(kMinimumClaudeVersion) +
              " or newer. Update Claude Code by running `claude update` in your terminal, then re-check.");
}

}  // namespace korvane::agent_cli
