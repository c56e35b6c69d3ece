// Reading and asking for git's version.
#include "git/worktree/git_version.h"

#include <tuple>

#include "base/leading_digits.h"
#include "git/worktree/git_runner.h"

namespace korvane::worktree {

bool predates(const GitVersion& version, std::uint32_t major, std::uint32_t minor) {
  return std::tie(version.major, version.minor) < std::tie(major, minor);
}

std::optional<GitVersion> parse_git_version(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::string_view line = text.substr(0, text.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  constexpr std::string_view kPrefix = "git version ";
  if (line.starts_with(kPrefix)) line.remove_prefix(kPrefix.size());

  // Cuts the part before the next dot off `line`, which the lambda changes, so the reads below
  // must stay in the order major, minor, patch. Once no dot is left the rest becomes empty: "2.45"
  // yields "2", "45" and then an empty part, read as patch 0.
  auto next_part = [&line]() {
    const std::size_t dot = line.find('.');
    const std::string_view part = line.substr(0, dot);
    line = dot == std::string_view::npos ? std::string_view() : line.substr(dot + 1);
    return part;
  };
  const std::optional<std::uint32_t> major = take_leading_digits(next_part());
  if (!major) return std::nullopt;
  const std::uint32_t minor = take_leading_digits(next_part()).value_or(0);
  const std::uint32_t patch = take_leading_digits(next_part()).value_or(0);
  return GitVersion{*major, minor, patch};
}

std::string format_git_version(const std::optional<GitVersion>& version) {
  if (!version) return "unknown";
  return std::to_string(version->major) + "." + std::to_string(version->minor) + "." + std::to_string(version->patch);
}

std::optional<std::string> git_version_output(std::chrono::milliseconds limit) {
  auto out = worktree::run_git_call({.args = {"--version"}, .time_limit = limit, .limits = GitTimeLimits{}});
  if (!out || !out->ok()) return std::nullopt;
  return out->out();
}

std::optional<GitVersion> installed_git_version(std::chrono::milliseconds limit) {
  const std::optional<std::string> output = git_version_output(limit);
  if (!output) return std::nullopt;
  return parse_git_version(*output);
}

}  // namespace korvane::worktree
