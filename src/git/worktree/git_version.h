// Which git is installed: `git --version` read as major.minor.patch, for the
// readiness checks and for diagnostics that name the git in use.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::worktree {

struct GitVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
  bool operator==(const GitVersion&) const = default;
};

// Releases are told apart by major and minor only: a patch never changes what git supports.
bool predates(const GitVersion& version, std::uint32_t major, std::uint32_t minor);

// The first line, less a leading "git version ", split at ".": major is the
// digits that start the first part (none without digits or past 32 bits);
// minor and patch likewise from the next two parts, 0 when missing or
// unreadable; further parts are ignored ("2.45.1.windows.1" gives 2.45.1).
std::optional<GitVersion> parse_git_version(std::string_view text);

// "major.minor.patch", or "unknown" without a version.
std::string format_git_version(const std::optional<GitVersion>& version);

// Long enough for a cold disk; a git that hangs on --version must not hang its caller.
inline constexpr std::chrono::milliseconds kGitVersionTimeLimit{10000};

// The decoded stdout of `git --version`; none when git cannot start, exits
// other than 0 or outlives `limit`.
std::optional<std::string> git_version_output(std::chrono::milliseconds limit = kGitVersionTimeLimit);

// git_version_output parsed; none also when it does not parse.
std::optional<GitVersion> installed_git_version(std::chrono::milliseconds limit = kGitVersionTimeLimit);

}  // namespace korvane::worktree
