// Finding the agent CLI and checking its version.
#include "agent_cli/agent_cli.h"

#include <array>
#include <charconv>
#include <chrono>

#include "platform/exe_finder.h"
#include "platform/process.h"

namespace korvane::agent_cli {
namespace {

// A CLI that hangs on --version must not hold up a spawn for ever.
constexpr std::chrono::seconds kVersionLimit{30};

// The result is a view into the caller's text, which must outlive it; blank text gives an empty
// view.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string_view first_word(std::string_view text) {
  text = trim(text);
  return text.substr(0, text.find_first_of(" \t"));
}

// major.minor.patch, each only decimal digits.
std::optional<std::array<unsigned long, 3>> read_version(std::string_view word) {
  std::array<unsigned long, 3> numbers{};
  for (std::size_t index = 0; index < numbers.size(); ++index) {
    const auto dot = word.find('.');
    const std::string_view part = index + 1 < numbers.size() ? word.substr(0, dot) : word;
    if (index + 1 < numbers.size() && dot == std::string_view::npos) return std::nullopt;
    if (part.empty()) return std::nullopt;
    auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), numbers[index]);
    // A number that overflows sets the error, and a part with anything after its digits stops
    // short of the end; both make the version unreadable.
    if (error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    if (index + 1 < numbers.size()) word.remove_prefix(dot + 1);
  }
  return numbers;
}

}  // namespace

Result<ResolvedCli> resolve_claude_cli() {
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
  // Without a newline find returns npos, and substr then takes the whole output.
  const std::string_view line = trim(out.substr(0, out.find('\n')));
  if (line.empty()) return std::nullopt;
  return std::string(line);
}

Result<void> claude_cli_meets_minimum(const std::optional<std::string>& version) {
  // An unknown version passes, so a failed version query does not block the CLI.
  if (!version) return {};
  const std::string_view word = first_word(*version);
  const auto found = read_version(word);
  const auto minimum = read_version(kMinimumClaudeVersion);
  // Arrays compare number by number from the left, so 2.1.100 ranks above 2.1.98, which a
  // comparison as text would reverse.
  if (!found || !minimum || *found >= *minimum) return {};
  return fail("Claude Code " + std::string(word) + " is too old for korvane, which needs version " +
              std::string(kMinimumClaudeVersion) +
              " or newer. Update Claude Code by running `claude update` in your terminal, then re-check.");
}

}  // namespace korvane::agent_cli
